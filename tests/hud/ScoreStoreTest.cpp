// Where the table lives: inside a writable data.lib, else in a per-user
// archive made from the installed table; a damaged per-user archive is
// reported, read as far as it can be and never written over.
#include "hud/ScoreStore.h"

#include "assets/ArchiveFixtures.h"
#include "assets/LibFile.h"
#include "hud/ModHighScore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using fixtures::ReadFile;
using fixtures::WriteFile;

// Ten records "PLAYERi", score 1000 - 100 i, level 10 - i.
std::vector<uint8_t> FullTable() {
    std::vector<uint8_t> t;
    for (int i = 0; i < 10; ++i) {
        std::string name = "PLAYER" + std::to_string(i);
        name.resize(10, ' ');
        t.insert(t.end(), name.begin(), name.end());
        for (int32_t v : {1000 - 100 * i, 10 - i})
            for (int k = 0; k < 4; ++k)
                t.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    }
    return t;
}

class ScoreStoreTest : public ::testing::Test {
  protected:
    fs::path dir, installed, perUser;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zv-store-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "install");
        installed = dir / "install" / "data.lib";
        perUser = dir / "home" / "zorvane" / "scores.lib";
        // The installed archive: a picture, the table, a sound.
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(installed.string()));
        for (auto [name, bytes] :
             {std::pair{"pic.bmp", std::vector<uint8_t>{1, 2, 3}}, std::pair{"hs.dat", FullTable()},
              std::pair{"snd.wav", std::vector<uint8_t>{4, 5}}}) {
            WriteFile(dir / name, bytes);
            ASSERT_TRUE(lib.AddFile((dir / name).string()));
            fs::remove(dir / name);
        }
    }
    void TearDown() override {
        highScoreArchive.clear();
        fs::remove_all(dir);
    }
    void MakeInstalledReadOnly() {
        fs::permissions(installed,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // An archive at perUser holding "hs.dat" with `table`.
    void WritePerUser(const std::vector<uint8_t>& table) {
        fs::create_directories(perUser.parent_path());
        WriteFile(dir / "hs.dat", table);
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(perUser.string()));
        ASSERT_TRUE(lib.AddFile((dir / "hs.dat").string()));
        fs::remove(dir / "hs.dat");
    }
    std::string Choose(std::string* err = nullptr) {
        testing::internal::CaptureStderr();
        std::string chosen = ScoreArchiveFor(installed.string(), perUser.string());
        const std::string text = testing::internal::GetCapturedStderr();
        if (err) *err = text;
        return chosen;
    }
};

} // namespace

TEST_F(ScoreStoreTest, AWritableArchiveKeepsTheTableInside) {
    std::string err;
    EXPECT_EQ(Choose(&err), "");
    EXPECT_EQ(err, "");
    EXPECT_FALSE(fs::exists(perUser.parent_path()));
}

TEST_F(ScoreStoreTest, WritableNeedsAWriteBitEvenForRoot) {
    EXPECT_TRUE(ArchiveWritable(installed.string()));
    MakeInstalledReadOnly();
    EXPECT_FALSE(ArchiveWritable(installed.string()));
    EXPECT_FALSE(ArchiveWritable((dir / "missing.lib").string()));
}

TEST_F(ScoreStoreTest, AReadOnlyInstallKeepsScoresPerUserAndNeverChanges) {
    MakeInstalledReadOnly();
    const auto installedBytes = ReadFile(installed);

    // First run: the per-user archive is made from the installed table.
    ASSERT_EQ(Choose(), perUser.string());
    {
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(perUser.string()));
        ASSERT_EQ(lib.entries(), 1);
        EXPECT_EQ(lib.filenumber("hs.dat"), 1);
        EXPECT_EQ(lib.filesize(1), HighScoreTableSize);
    }
    // Nothing of the making is left behind in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(perUser.parent_path()), {}), 1);

    highScoreArchive = Choose();
    LoadHighScores();
    EXPECT_EQ(highScores[0].name, "PLAYER0   ");
    EXPECT_EQ(highScores[9].score, 100);
    highScores[0] = {"ACE", 5000, 9};
    ASSERT_TRUE(SaveHighScores());

    // The next run finds the score again, and the installed archive is as it was.
    highScoreArchive = Choose();
    EXPECT_EQ(highScoreArchive, perUser.string());
    LoadHighScores();
    EXPECT_EQ(highScores[0].name, "ACE       ");
    EXPECT_EQ(highScores[0].score, 5000);
    EXPECT_EQ(highScores[1].name, "PLAYER1   ");
    EXPECT_EQ(ReadFile(installed), installedBytes);
}

TEST_F(ScoreStoreTest, APerUserArchiveThatCannotBeMadeLeavesTheInstalledTable) {
    MakeInstalledReadOnly();
    fs::create_directories(perUser.parent_path().parent_path());
    WriteFile(perUser.parent_path(), {1}); // a file where the folder should be
    std::string err;
    EXPECT_EQ(Choose(&err), "");
    EXPECT_NE(err.find("cannot be kept in"), std::string::npos) << err;
}

TEST_F(ScoreStoreTest, ADamagedPerUserArchiveIsReportedReadAsFarAsItGoesAndLeftAlone) {
    MakeInstalledReadOnly();
    struct Case {
        const char* what;
        int wholeRecords; // records read back intact; the rest cleared
    };
    const Case cases[] = {{"garbage", 0},
                          {"no entry", 0},
                          {"short entry", 2},
                          {"cut in the table", 3},
                          {"a folder", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(perUser.parent_path());
        const std::string what = c.what;
        if (what == "garbage") {
            fs::create_directories(perUser.parent_path());
            WriteFile(perUser,
                      {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'});
        } else if (what == "no entry") {
            WritePerUser(FullTable());
            LibFile lib;
            ASSERT_TRUE(lib.Openlib(perUser.string()));
            lib.DeleteFile("hs.dat");
        } else if (what == "short entry") {
            auto table = FullTable();
            table.resize(2 * HighScoreRecordSize + 5);
            WritePerUser(table);
        } else if (what == "cut in the table") {
            WritePerUser(FullTable());
            LibFile lib;
            ASSERT_TRUE(lib.Openlib(perUser.string()));
            fs::resize_file(perUser, size_t(lib.filestart(1) - 1 + 3 * HighScoreRecordSize + 7));
        } else {
            fs::create_directories(perUser);
        }
        const auto before = fs::is_directory(perUser) ? std::vector<uint8_t>{} : ReadFile(perUser);

        std::string err;
        highScoreArchive = Choose(&err);
        EXPECT_NE(err.find("is damaged"), std::string::npos) << err;
        EXPECT_NE(highScoreArchive, perUser.string());
        LoadHighScores(); // must not end the process
        for (int i = 0; i < HighScoreCount; ++i) {
            if (i < c.wholeRecords) {
                EXPECT_EQ(highScores[i].name, "PLAYER" + std::to_string(i) + "   ") << i;
                EXPECT_EQ(highScores[i].score, 1000 - 100 * i) << i;
            } else if (i > c.wholeRecords) {
                EXPECT_EQ(highScores[i].name, std::string(10, '\0')) << i;
                EXPECT_EQ(highScores[i].score, 0) << i;
            }
        }
        // A new score is played on with but never written over the player's file.
        highScores[0] = {"NEW", 9999, 4};
        testing::internal::CaptureStderr();
        SaveHighScores();
        testing::internal::GetCapturedStderr();
        if (!fs::is_directory(perUser)) {
            EXPECT_EQ(ReadFile(perUser), before);
        }
        EXPECT_EQ(highScores[0].score, 9999);
    }
}

TEST_F(ScoreStoreTest, ThePerUserPathFollowsXdgDataHome) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string keepXdg = savedXdg ? savedXdg : "", keepHome = savedHome ? savedHome : "";
    ::setenv("HOME", "/home/pilot", 1);
    const struct {
        const char* xdg; // nullptr: unset
        const char* expected;
    } cases[] = {
        {"/data/me", "/data/me/zorvane/scores.lib"},
        {nullptr, "/home/pilot/.local/share/zorvane/scores.lib"},
        {"", "/home/pilot/.local/share/zorvane/scores.lib"},
        {"relative/dir", "/home/pilot/.local/share/zorvane/scores.lib"},
    };
    for (const auto& c : cases) {
        if (c.xdg)
            ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(PerUserScoreArchive(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    if (savedXdg)
        ::setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    if (savedHome)
        ::setenv("HOME", keepHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}
