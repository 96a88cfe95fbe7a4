// zorvane-lib, run as a program: every command and every exit status.
#include "assets/ArchiveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// One finished run of the tool. A status of -1 stands for a run that did not exit by itself, such
// as one ended by a signal, so it can't be mistaken for the expected 0, 1 or 2.
struct ToolRun {
    int status;
    std::string out, err;
};

// Makes one shell word of any argument. A quote inside it closes the quoted part, adds an escaped
// quote and opens a new part, so it's becomes 'it'\''s'. Backslashes and control bytes pass
// through as they are, which the tests with odd names need.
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
    // Must stay above `archive`, whose initializer uses it. Each test gets its own fixture object,
    // and with it its own folder.
    TempDir dir;
    std::string archive = dir / "data.lib";

    // Runs the tool inside the temporary folder, after `shell` (a shell
    // command such as a ulimit) when given.
    ToolRun Tool(const std::vector<std::string>& args, const std::string& shell = "") {
        // The `cd` makes a relative name, such as the default destination ./NAME, land in the
        // temporary folder. `shell` runs in the same shell, so a limit it sets carries over to the
        // tool. With `exec` the tool takes the shell's place, and a signal that ends it shows as a
        // signal, not as an ordinary exit status made up by the shell.
        std::string command = "cd " + Quoted(dir.path()) + " && " +
                              (shell.empty() ? "" : shell + " && ") + "exec " +
                              Quoted(std::string(ZORVANE_BUILD_DIR) + "/zorvane-lib");
        for (const std::string& a : args)
            command += " " + Quoted(a);
        // Each run overwrites these two files, so the texts read back belong to the latest run
        // alone.
        command += " >" + Quoted(dir / ".out") + " 2>" + Quoted(dir / ".err");
        const int raw = std::system(command.c_str());
        ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Text(dir / ".out"), Text(dir / ".err")};
        return r;
    }

    void Write(const std::string& name, const Bytes& bytes) { WriteFile(dir / name, bytes); }

    // Counts newlines, not pieces of text: a message without its closing newline counts as 0 and
    // fails a check for one line.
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
    // A 13-byte header, three 20-byte directory records, the 10 + 20 + 30 data bytes and one
    // further byte per entry: 13 + 60 + 60 + 3 = 136.
    EXPECT_EQ(ReadFile(archive).size(), 136u);

    r = Tool({"list", archive});
    ASSERT_EQ(r.status, 0) << r.err;
    // The columns are number, name, position and size. The first position is 13 + 3 * 20 + 1 = 74,
    // and each later one is the previous position plus its size plus 1: 74 + 10 + 1 = 85, then 85
    // + 20 + 1 = 106. The second add has therefore moved the older entries to make room for a
    // third record.
    EXPECT_EQ(r.out, "1\ta.bin\t74\t10\n2\tb.bin\t85\t20\n3\tc.bin\t106\t30\n");
}

TEST_F(LibTool, ExtractWritesTheEntryBytesAndTruncates) {
    Write("a.bin", Pattern(10, 1));
    Write("b.bin", Pattern(20, 2));
    ASSERT_EQ(Tool({"add", archive, dir / "a.bin", dir / "b.bin"}).status, 0);
    // With the source gone, a b.bin found here later can only come from the extraction. The
    // request below is in capitals, so the lookup has to ignore case.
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
    // One record and one entry are left: 13 + 20 + 1 + 20 = 54 bytes, with the data starting at
    // 34. The deleted entry leaves no gap behind.
    EXPECT_EQ(ReadFile(archive).size(), 54u);
}

TEST_F(LibTool, FailuresSayWhyOnOneLineAndExit1) {
    Write("a.bin", Pattern(10, 1));
    ASSERT_EQ(Tool({"add", archive, dir / "a.bin"}).status, 0);
    // Thirteen bytes, as long as a whole header, so the file is not simply cut short.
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
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for the prefix.
        EXPECT_EQ(r.err.rfind("zorvane-lib: ", 0), 0u) << r.err;
        EXPECT_EQ(ReadFile(archive), before);
        EXPECT_EQ(ReadFile(dir / "bad.lib"), notArchive);
    }
}

TEST_F(LibTool, EntryNamesThatLeaveTheFolderNeedADestination) {
    // Names no file title can give: written into the directory by hand.
    Write("x.bin", Pattern(4, 1));
    // The same file five times gives five entries, as add does not replace an entry of the same
    // name. They serve as five records to rename.
    ASSERT_EQ(Tool({"add", archive, dir / "x.bin", dir / "x.bin", dir / "x.bin", dir / "x.bin",
                    dir / "x.bin"})
                  .status,
              0);
    Bytes file = ReadFile(archive);
    const char* names[] = {"../evil     ", "a\\b         ", "..          ", ".           ",
                           "            "};
    // The name is the first 12 bytes of a 20-byte record, padded with spaces, and the records
    // start after the 13-byte header. The last one, i = 4, is written to bytes 93 to 104.
    // Positions and sizes stay as they were, so the data can still be read.
    for (size_t i = 0; i < 5; ++i)
        std::copy(names[i], names[i] + 12, file.begin() + 13 + 20 * std::ptrdiff_t(i));
    WriteFile(archive, file);

    for (const char* name : {"../evil", "a\\b", "..", ".", ""}) {
        SCOPED_TRACE(name);
        ToolRun r = Tool({"extract", archive, name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
    }
    // The tool runs inside the temporary folder, so "../evil" used as a path would land in that
    // folder's parent.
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
        // The first case has no arguments at all, hence the check before args[0] is read.
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
    const ToolRun help = Tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("extract ARCHIVE NAME [DEST]"), std::string::npos);
    // Neither a usage error nor the help may create the archive, not even an add that names no
    // files.
    EXPECT_FALSE(std::filesystem::exists(archive));
}

// Gives the permission bits with set-user, set-group and sticky, without the file type: 0100644
// becomes 0644. The struct starts zeroed, so a path that can't be examined gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(LibTool, AnArchiveIsNeverWipedOrWeakenedByItsMode) {
    Write("a.bin", Pattern(10, 1));
    Write("b.bin", Pattern(20, 2));
    // Root is not held back by permission bits, so a mode can have one outcome for root and
    // another for other users. 0444 is refused for both: there the tool has to respect the mark
    // itself, as the system would let root write.
    const struct {
        mode_t mode;
        bool rewritten; // else exit 1 and the file untouched
        bool asRoot;    // the case for root (true) or for everyone else
    } cases[] = {
        {0200, false, false},                      // may be written but not read
        {0200, true, true},                        // root reads it all the same
        {0444, false, false}, {0444, false, true}, // marked read-only
        {0600, true, false},  {0600, true, true},  {0640, true, false},
    };
    for (const auto& c : cases) {
        if (c.asRoot != Root()) continue;
        // The trace prints the mode in decimal: 0600 appears as 384.
        SCOPED_TRACE(c.mode);
        // Each case starts from a new archive, since a rewritten one no longer holds the entries
        // the next case expects.
        fs::remove(archive);
        ASSERT_EQ(Tool({"add", archive, dir / "a.bin", dir / "b.bin"}).status, 0);
        ::chmod(archive.c_str(), 0644);
        // Read while the mode is 0644. Under 0200 an ordinary user could not read the file to
        // compare it.
        const Bytes before = ReadFile(archive);
        ::chmod(archive.c_str(), c.mode);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"add", archive, dir / "a.bin"},
              std::vector<std::string>{"delete", archive, "a.bin"}}) {
            SCOPED_TRACE(args[0]);
            const ToolRun r = Tool(args);
            EXPECT_EQ(r.status, c.rewritten ? 0 : 1) << r.err;
            EXPECT_EQ(Lines(r.err), c.rewritten ? 0 : 1) << r.err;
            // Checked after each command, because a rewrite that puts a new file in place would
            // bring that file's own mode unless the old one is carried over.
            EXPECT_EQ(ModeOf(archive), c.mode);
        }
        ::chmod(archive.c_str(), 0644);
        // The add appends a second a.bin and the delete takes the first, so b.bin now leads. The
        // positions are 13 + 2 * 20 + 1 = 54 and 54 + 20 + 1 = 75.
        if (c.rewritten)
            EXPECT_EQ(Tool({"list", archive}).out, "1\tb.bin\t54\t20\n2\ta.bin\t75\t10\n");
        else
            EXPECT_EQ(ReadFile(archive), before);
        EXPECT_TRUE(Temporaries(dir.path()).empty());
    }
}

TEST_F(LibTool, ARewriteFollowsTheArchiveLinkAndNoPlantedOne) {
    Write("a.bin", Pattern(10, 1));
    Write("b.bin", Pattern(20, 2));
    fs::create_directories(dir / "real");
    ASSERT_EQ(Tool({"add", dir / "real/data.lib", dir / "a.bin"}).status, 0);
    // A relative link target counts from the folder that holds the link, so this reaches
    // real/data.lib.
    fs::create_symlink("real/data.lib", archive);
    // The fixed name rewrites once went through, planted as a link.
    Write("victim", Pattern(5, 5));
    fs::create_symlink(dir / "victim", dir / "data.lib.new");
    fs::create_symlink(dir / "victim", dir / "real/data.lib.new");
    ToolRun r = Tool({"add", archive, dir / "b.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Tool({"delete", archive, "a.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Renaming a finished file onto the link's own path would have replaced the link with a plain
    // file and left real/data.lib as it was.
    EXPECT_TRUE(fs::is_symlink(archive));
    EXPECT_EQ(Tool({"list", dir / "real/data.lib"}).out, "1\tb.bin\t34\t20\n");
    EXPECT_EQ(ReadFile(dir / "victim"), Pattern(5, 5));
}

TEST_F(LibTool, AFailedWriteLeavesTheArchiveAndNoPartialFile) {
    Write("a.bin", Pattern(10, 1));
    Write("small.bin", Pattern(1000, 2));
    Write("big.bin", Pattern(200 * 1024, 3));
    // Made without the limit, so that the extract case below has an entry too big for it.
    ASSERT_EQ(Tool({"add", dir / "big.lib", dir / "big.bin"}).status, 0);
    ASSERT_EQ(Tool({"add", archive, dir / "a.bin"}).status, 0);
    const Bytes before = ReadFile(archive);
    Write("dest.bin", Pattern(5, 5));
    // No file beyond 32 KiB, for any user, and the signal that limit sends
    // left as it is: the tool itself must make it a failed write.
    const struct {
        std::vector<std::string> args;
        std::string untouched;
        Bytes bytes;
    } cases[] = {
        {{"add", archive, dir / "big.bin"}, archive, before},
        // small.bin alone would fit: all of them or nothing.
        {{"add", archive, dir / "small.bin", dir / "big.bin"}, archive, before},
        {{"extract", dir / "big.lib", "big.bin", dir / "dest.bin"},
         dir / "dest.bin",
         Pattern(5, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        // The shell counts this limit in blocks of 512 bytes: 64 * 512 = 32768. big.bin has 204800
        // bytes and goes beyond it whether it is added or extracted.
        const ToolRun r = Tool(c.args, "ulimit -f 64");
        // Left alone, the signal would end the tool and the status would be -1.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(c.untouched), c.bytes);
        EXPECT_TRUE(Temporaries(dir.path()).empty());
    }

    if (!Root()) return; // a full disk needs a mount of our own
    // 128 KiB is less than the 200 KiB of big.bin, so both commands run out of space partway.
    // Where the mount can't be made, the test ends here with the checks above as its result.
    SmallDisk disk(dir / "disk", 128 * 1024);
    if (!disk.mounted()) return;
    const std::string small = dir / "disk/data.lib";
    ASSERT_EQ(Tool({"add", small, dir / "a.bin"}).status, 0);
    const Bytes smallBefore = ReadFile(small);
    Write("disk/dest.bin", Pattern(5, 5));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"add", small, dir / "big.bin"},
          std::vector<std::string>{"extract", dir / "big.lib", "big.bin", dir / "disk/dest.bin"}}) {
        SCOPED_TRACE(args[0]);
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("No space left"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(small), smallBefore);
        EXPECT_EQ(ReadFile(dir / "disk/dest.bin"), Pattern(5, 5));
        EXPECT_TRUE(Temporaries(dir / "disk").empty());
    }
}

TEST_F(LibTool, AnExtractionNeverWritesOverTheArchive) {
    Write("a.bin", Pattern(10, 1));
    fs::create_directories(dir / "in");
    Write("in/data.lib", Pattern(7, 7)); // an entry named as the archive
    ASSERT_EQ(Tool({"add", archive, dir / "a.bin", dir / "in/data.lib"}).status, 0);
    const Bytes before = ReadFile(archive);
    // A hard link is a second name for the same file, so comparing paths, even resolved ones,
    // would not reveal it. The soft link below is the case that resolving does reveal.
    ASSERT_EQ(::link(archive.c_str(), (dir / "hard.lib").c_str()), 0);
    fs::create_symlink("data.lib", dir / "soft.lib");
    const std::vector<std::vector<std::string>> cases = {
        {"extract", archive, "a.bin", archive},
        {"extract", "data.lib", "data.lib"}, // ./data.lib is the archive
        {"extract", archive, "a.bin", "./data.lib"},
        {"extract", archive, "a.bin", dir / "hard.lib"},
        {"extract", archive, "a.bin", dir / "soft.lib"},
        {"extract", dir / "soft.lib", "a.bin", archive},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1] + " " + args[2] + " " + (args.size() > 3 ? args[3] : ""));
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("the archive itself"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(archive), before);
    }
    EXPECT_TRUE(Temporaries(dir.path()).empty());
}

TEST_F(LibTool, NamesInMessagesAreEscapedAsListShowsThem) {
    Write("a.bin", Pattern(10, 1));
    Write("c.bin", Pattern(10, 1));
    ASSERT_EQ(Tool({"add", archive, dir / "a.bin", dir / "c.bin"}).status, 0);
    Bytes file = ReadFile(archive);
    const char stored[] = "b\\\x1b[2Jd     "; // b\<ESC>[2Jd: a name no file title gives
    std::copy(stored, stored + 12, file.begin() + 13);
    // Byte 16 of a record is the lowest byte of its size, which is stored low byte first. The size
    // goes from 10 to 255, and 54 + 255 = 309 lies far beyond the file's 75 bytes.
    file[13 + 16] = 0xFF; // and damaged: it runs far past the end
    WriteFile(archive, file);
    // `shown` is the text after escaping: a control byte as \x and two hex digits, a backslash
    // doubled. One path literal is split after \x01 because the d that follows would otherwise be
    // read as a third hex digit. The last case asks to delete c.bin, yet the message names the
    // damaged entry, which the rewrite would have to keep.
    const struct {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{"extract", archive, "no\x07pe\\x"}, "no entry named \"no\\x07pe\\\\x\""},
        {{"add", archive, dir / "mi\x1bss"}, "/mi\\x1Bss: cannot open the file"},
        {{"list", dir / "b\\a\x01"
                        "d.lib"},
         "/b\\\\a\\x01d.lib: cannot open"},
        {{"extract", archive, "b\\\x1b[2Jd", dir / "out"}, "\"b\\\\\\x1B[2Jd\" of "},
        {{"extract", archive, "b\\\x1b[2Jd"}, "\"b\\\\\\x1B[2Jd\" is not a safe"},
        {{"delete", archive, "c.bin"}, "\"b\\\\\\x1B[2Jd\" of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const ToolRun r = Tool(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        // The range stops before the closing newline, itself a control character. The cast keeps
        // bytes from 0x80 up from counting as negative, and so as below 0x20, where char is
        // signed.
        EXPECT_TRUE(std::none_of(r.err.begin(), r.err.end() - 1, [](char ch) {
            return uint8_t(ch) < 0x20 || ch == 0x7F;
        })) << r.err;
    }
}

TEST_F(LibTool, HostileInputsEndAtOnceWithAMessage) {
    ::alarm(60); // nothing here may wait
    Write("a.bin", Pattern(10, 1));
    ASSERT_EQ(Tool({"add", archive, dir / "a.bin"}).status, 0);
    const Bytes before = ReadFile(archive);
    // Opening a fifo to read normally waits until someone opens it to write, and nobody does here.
    // A tool that waited would hang until the alarm ends this test program.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink(dir / "gone", dir / "dangling.lib");
    { std::ofstream(dir / "huge.bin").close(); }
    // 2147483648 bytes, one more than a signed 32-bit number can hold. Being sparse, the file
    // takes almost no disk space.
    fs::resize_file(dir / "huge.bin", uint64_t(1) << 31); // sparse
    const std::vector<std::vector<std::string>> cases = {
        {"list", dir / "fifo"},
        {"add", dir / "fifo", dir / "a.bin"},
        {"extract", dir / "fifo", "a.bin"},
        {"delete", dir / "fifo", "a.bin"},
        {"add", dir / "dangling.lib", dir / "a.bin"},
        {"add", archive, dir / "fifo"},
        {"add", archive, "/dev/zero"},
        {"add", archive, dir / "a.bin", dir / "huge.bin"}, // nothing is added
    };
    for (const auto& args : cases) {
        std::string line;
        for (const std::string& a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(ReadFile(archive), before);
    }
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(dir / "gone"));
    ::alarm(0);
}

TEST_F(LibTool, ExtractWithoutADestinationWritesOnlyAPlainFileHere) {
    Write("x.bin", Pattern(4, 1));
    ASSERT_EQ(Tool({"add", archive, dir / "x.bin", dir / "x.bin", dir / "x.bin"}).status, 0);
    Bytes file = ReadFile(archive);
    const char* names[] = {"link.bin    ", "fifo.bin    ", "\x1b[2Jbad     "};
    for (size_t i = 0; i < 3; ++i)
        std::copy(names[i], names[i] + 12, file.begin() + 13 + 20 * std::ptrdiff_t(i));
    WriteFile(archive, file);
    fs::create_directories(dir / "elsewhere");
    // The target does not exist yet, so a write that followed the link would show as a new file in
    // elsewhere.
    fs::create_symlink(dir / "elsewhere/target", dir / "link.bin");
    ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0644), 0);

    ::alarm(60);
    for (const char* name : {"link.bin", "fifo.bin", "\x1b[2Jbad"}) {
        SCOPED_TRACE(name);
        const ToolRun r = Tool({"extract", archive, name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    }
    ::alarm(0);
    EXPECT_FALSE(fs::exists(dir / "elsewhere/target"));
    EXPECT_FALSE(fs::exists(dir / "\x1b[2Jbad"));
    // list shows such a name escaped, and a backslash doubled.
    const ToolRun r = Tool({"list", archive});
    ASSERT_EQ(r.status, 0);
    // Three records and 4-byte entries: 13 + 3 * 20 + 1 = 74, then 4 + 1 further on each time.
    EXPECT_EQ(r.out, "1\tlink.bin\t74\t4\n2\tfifo.bin\t79\t4\n3\t\\x1B[2Jbad\t84\t4\n");
    // With a destination, the link is the user's own choice.
    ASSERT_EQ(Tool({"extract", archive, "link.bin", dir / "link.bin"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "elsewhere/target"), Pattern(4, 1));
}

TEST_F(LibTool, DeletingADamagedEntryKeepsTheOthers) {
    Write("a.bin", Pattern(10, 1));
    Write("b.bin", Pattern(20, 2));
    Write("c.bin", Pattern(30, 3));
    ASSERT_EQ(Tool({"add", archive, dir / "a.bin", dir / "b.bin", dir / "c.bin"}).status, 0);
    Bytes file = ReadFile(archive);
    // The loop below stores it low byte first in bytes 16 to 19 of the second record, which are
    // bytes 49 to 52 of the file.
    const uint32_t huge = 2000000000; // b.bin runs far past the end of the file
    for (int k = 0; k < 4; ++k)
        file[13 + 20 + 16 + k] = uint8_t(huge >> (8 * k));
    WriteFile(archive, file);
    // Deleting a.bin means keeping b.bin, whose bytes can't all be read, so the command must fail,
    // name b.bin and leave the file alone.
    ToolRun r = Tool({"delete", archive, "a.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("b.bin"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(archive), file);
    // With b.bin itself the one to go, nothing needs its data, and the others are kept: 13 + 2 *
    // 20 + 1 = 54, then 54 + 10 + 1 = 65.
    r = Tool({"delete", archive, "b.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tool({"list", archive}).out, "1\ta.bin\t54\t10\n2\tc.bin\t65\t30\n");
    ASSERT_EQ(Tool({"extract", archive, "c.bin", dir / "out.bin"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "out.bin"), Pattern(30, 3));
}

} // namespace
