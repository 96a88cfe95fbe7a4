// zorvane-lib, run as a program: every command and every exit status.
#include "assets/ArchiveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>

using namespace fixtures;

namespace {

struct ToolRun {
    int status;
    std::string out, err;
};

std::string Quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Text(const std::string& path) {
    const Bytes b = ReadFile(path);
    return std::string(b.begin(), b.end());
}

class LibTool : public testing::Test {
  protected:
    TempDir dir;
    std::string archive = dir / "data.lib";

    // Runs the tool inside the temporary folder.
    ToolRun Tool(const std::vector<std::string>& args) {
        std::string command = "cd " + Quoted(dir.path()) + " && " +
                              Quoted(std::string(ZORVANE_BUILD_DIR) + "/zorvane-lib");
        for (const std::string& a : args)
            command += " " + Quoted(a);
        command += " >" + Quoted(dir / ".out") + " 2>" + Quoted(dir / ".err");
        const int raw = std::system(command.c_str());
        ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Text(dir / ".out"), Text(dir / ".err")};
        return r;
    }

    void Write(const std::string& name, const Bytes& bytes) { WriteFile(dir / name, bytes); }

    static int Lines(const std::string& text) {
        return int(std::count(text.begin(), text.end(), '\n'));
    }
};

TEST_F(LibTool, AddThenListShowsEveryEntry) {
    Write("a.bin", Pattern(10, 1));
    Write("b.bin", Pattern(20, 2));
    Write("c.bin", Pattern(30, 3));
    ToolRun r = Tool({"add", archive, dir / "a.bin", dir / "b.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = Tool({"add", archive, dir / "c.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(archive).size(), 136u);

    r = Tool({"list", archive});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\ta.bin\t74\t10\n2\tb.bin\t85\t20\n3\tc.bin\t106\t30\n");
}

TEST_F(LibTool, ExtractWritesTheEntryBytesAndTruncates) {
    Write("a.bin", Pattern(10, 1));
    Write("b.bin", Pattern(20, 2));
    ASSERT_EQ(Tool({"add", archive, dir / "a.bin", dir / "b.bin"}).status, 0);
    std::filesystem::remove(dir / "b.bin");

    // To ./NAME by default, using the stored name.
    ToolRun r = Tool({"extract", archive, "B.BIN"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "b.bin"), Pattern(20, 2));
    // An existing longer destination ends up equal to the entry.
    Write("dest.bin", Pattern(500, 9));
    r = Tool({"extract", archive, "a.bin", dir / "dest.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "dest.bin"), Pattern(10, 1));
}

TEST_F(LibTool, DeleteCompactsTheArchive) {
    Write("a.bin", Pattern(10, 1));
    Write("b.bin", Pattern(20, 2));
    ASSERT_EQ(Tool({"add", archive, dir / "a.bin", dir / "b.bin"}).status, 0);
    ToolRun r = Tool({"delete", archive, "a.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tool({"list", archive}).out, "1\tb.bin\t34\t20\n");
    EXPECT_EQ(ReadFile(archive).size(), 54u);
}

TEST_F(LibTool, FailuresSayWhyOnOneLineAndExit1) {
    Write("a.bin", Pattern(10, 1));
    ASSERT_EQ(Tool({"add", archive, dir / "a.bin"}).status, 0);
    Bytes notArchive = {'K', 'v', 'a', 'r', 'L', 'i', 'x', 0, 1, 0, 0, 0, 0};
    Write("bad.lib", notArchive);
    const Bytes before = ReadFile(archive);
    const std::vector<std::vector<std::string>> cases = {
        {"list", dir / "missing.lib"},
        {"list", dir / "bad.lib"},
        {"add", dir / "bad.lib", dir / "a.bin"},
        {"add", archive, dir / "a.bin", dir / "missing.bin"}, // nothing is added
        {"extract", archive, "missing.bin"},
        {"extract", dir / "missing.lib", "a.bin"},
        {"extract", archive, "a.bin", dir / "no/such/folder/a.bin"},
        {"delete", archive, "missing.bin"},
        {"delete", dir / "bad.lib", "a.bin"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const std::string& a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("zorvane-lib: ", 0), 0u) << r.err;
        EXPECT_EQ(ReadFile(archive), before);
        EXPECT_EQ(ReadFile(dir / "bad.lib"), notArchive);
    }
}

TEST_F(LibTool, EntryNamesThatLeaveTheFolderNeedADestination) {
    // Names no file title can give: written into the directory by hand.
    Write("x.bin", Pattern(4, 1));
    ASSERT_EQ(Tool({"add", archive, dir / "x.bin", dir / "x.bin", dir / "x.bin", dir / "x.bin",
                    dir / "x.bin"})
                  .status,
              0);
    Bytes file = ReadFile(archive);
    const char* names[] = {"../evil     ", "a\\b         ", "..          ", ".           ",
                           "            "};
    for (size_t i = 0; i < 5; ++i)
        std::copy(names[i], names[i] + 12, file.begin() + 13 + 20 * std::ptrdiff_t(i));
    WriteFile(archive, file);

    for (const char* name : {"../evil", "a\\b", "..", ".", ""}) {
        SCOPED_TRACE(name);
        ToolRun r = Tool({"extract", archive, name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()).parent_path() / "evil"));
    // With a destination the entry comes out.
    ToolRun r = Tool({"extract", archive, "../evil", dir / "safe.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "safe.bin"), Pattern(4, 1));
}

TEST_F(LibTool, BadUsageExits2AndHelpExits0) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"list"},
        {"frobnicate", archive},
        {"add", archive},
        {"list", archive, "extra"},
        {"extract", archive},
        {"extract", archive, "a", "b", "c"},
        {"delete", archive},
    };
    for (const auto& args : bad) {
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
    const ToolRun help = Tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("extract ARCHIVE NAME [DEST]"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(archive));
}

} // namespace
