// Where the table lives: inside a writable data.lib, else in a per-user
// archive made from the installed table; a damaged per-user archive is
// reported, read as far as it can be and never written over. How the table
// is read and saved: a damaged "hs.dat" is never written, a read-only
// archive never opened for writing, two games sharing an archive both keep
// their scores.
#include "hud/ScoreStore.h"

#include "assets/ArchiveFixtures.h"
#include "assets/LibFile.h"
#include "hud/ModHighScore.h"
#include "support/ScratchFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

using fixtures::ReadFile;
using fixtures::Root;
using fixtures::Temporaries;
using fixtures::WriteFile;

// Counts newline characters, so a message whose last line is unfinished counts one short. The
// tests use it to demand that a failure is told in exactly one complete line.
int Lines(const std::string& text) {
    return int(std::count(text.begin(), text.end(), '\n'));
}

// Ten records "PLAYERi", score 1000 - 100 i, level 10 - i.
std::vector<uint8_t> FullTable() {
    std::vector<uint8_t> t;
    for (int i = 0; i < 10; ++i) {
        std::string name = "PLAYER" + std::to_string(i);
        // Pads the name to the ten bytes of its field: "PLAYER0" gets three spaces after it, and
        // the loaded names are compared in that padded form.
        name.resize(10, ' ');
        t.insert(t.end(), name.begin(), name.end());
        // Score and level follow as 32-bit numbers, lowest byte first, so 1000 goes in as E8 03 00
        // 00. With the name that makes 18 bytes a record and 180 for the table, sizes the cuts and
        // patches in the tests below count on.
        for (int32_t v : {1000 - 100 * i, 10 - i})
            for (int k = 0; k < 4; ++k)
                t.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    }
    return t;
}

// Gives a test a fresh writable archive with a full table and a per-user path that does not exist
// yet. A test first shapes the files (read-only, damaged, blocked), then asks Choose which archive
// to use, puts the answer in the global highScoreArchive, and only then loads, changes and saves
// the global highScores. That order matters: loading and saving take no path and work on whatever
// highScoreArchive names.
class ScoreStoreTest : public ::testing::Test {
  protected:
    ScratchFolder scratch{"store"};
    // After SetUp there is a file at `installed`, but nothing at `perUser`, not even its two
    // parent folders. Tests rely on that to see whether anything was made there, or to put an
    // obstacle in the way.
    fs::path dir, installed, perUser;

    void SetUp() override {
        dir = scratch.path();
        fs::create_directories(dir / "install");
        installed = dir / "install" / "data.lib";
        perUser = dir / "home" / "zorvane" / "scores.lib";
        // What the store learned about an archive outlives a test, because it is kept for the
        // whole process. Without this call a table found damaged in one test could still be
        // refused in the next.
        ForgetStoredTables();
        // The installed archive: a picture, the table, a sound.
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(installed.string()));
        // The table sits between two other entries, so it has to be found by name rather than
        // taken as the first entry, and damage can be made to overlap a neighbour on either side.
        // AddFile works from a file on disk, hence the loose copy that is written, added and
        // removed.
        for (auto [name, bytes] :
             {std::pair{"pic.bmp", std::vector<uint8_t>{1, 2, 3}}, std::pair{"hs.dat", FullTable()},
              std::pair{"snd.wav", std::vector<uint8_t>{4, 5}}}) {
            WriteFile(dir / name, bytes);
            ASSERT_TRUE(lib.AddFile((dir / name).string()));
            fs::remove(dir / name);
        }
    }
    // highScoreArchive is a global, so it is emptied here to keep one test's path out of the next.
    void TearDown() override {
        highScoreArchive.clear();
        std::error_code ignored;
        // One test takes all permissions off this folder. The owner's are put back so that its
        // contents can be deleted again; in tests that never made the folder the call fails, and
        // that error is dropped.
        fs::permissions(perUser.parent_path(), fs::perms::owner_all, fs::perm_options::add,
                        ignored);
    }
    // Takes away all three write bits, not just the owner's, since the tests expect the mode bits
    // to decide even when root runs them.
    void MakeInstalledReadOnly() {
        fs::permissions(installed,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // An archive at perUser holding "hs.dat" with `table`.
    void WritePerUser(const std::vector<uint8_t>& table) {
        // Openlib starts a new archive when the path has no file, but the folder must be there
        // first. A failed ASSERT in this helper leaves only the helper; the calling test goes on.
        fs::create_directories(perUser.parent_path());
        WriteFile(dir / "hs.dat", table);
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(perUser.string()));
        ASSERT_TRUE(lib.AddFile((dir / "hs.dat").string()));
        fs::remove(dir / "hs.dat");
    }
    // Runs the choice with stderr captured and hands the text back through `err` when the caller
    // wants it. An empty result means the table stays in the installed archive. Captures of stderr
    // cannot be nested, so do not call this between CaptureStderr and GetCapturedStderr.
    std::string Choose(std::string* err = nullptr) {
        testing::internal::CaptureStderr();
        std::string chosen = ScoreArchiveFor(installed.string(), perUser.string());
        const std::string text = testing::internal::GetCapturedStderr();
        if (err) *err = text;
        return chosen;
    }
};

} // namespace

// Besides the empty answer and the silence, the per-user folder must not appear: a choice that
// needs no second archive leaves no trace in the player's home.
TEST_F(ScoreStoreTest, AWritableArchiveKeepsTheTableInside) {
    std::string err;
    EXPECT_EQ(Choose(&err), "");
    EXPECT_EQ(err, "");
    EXPECT_FALSE(fs::exists(perUser.parent_path()));
}

// The system lets root write a file that has no write bit, so trying to open it would give the
// wrong answer there. The expectation after MakeInstalledReadOnly holds for root only if the mode
// bits are looked at. A missing file counts as not writable.
TEST_F(ScoreStoreTest, WritableNeedsAWriteBitEvenForRoot) {
    EXPECT_TRUE(ArchiveWritable(installed.string()));
    MakeInstalledReadOnly();
    EXPECT_FALSE(ArchiveWritable(installed.string()));
    EXPECT_FALSE(ArchiveWritable((dir / "missing.lib").string()));
}

TEST_F(ScoreStoreTest, AReadOnlyInstallKeepsScoresPerUserAndNeverChanges) {
    MakeInstalledReadOnly();
    // Kept for the comparison at the end, which shows that neither making the per-user archive nor
    // saving into it touched the installed one.
    const auto installedBytes = ReadFile(installed);

    // First run: the per-user archive is made from the installed table.
    ASSERT_EQ(Choose(), perUser.string());
    {
        LibFile lib;
        ASSERT_TRUE(lib.Openlib(perUser.string()));
        // Of the three installed entries just the table is carried over. Entries are numbered from
        // 1, so it is number 1 here, although it was second in the installed archive.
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
    // The name is set unpadded. After the save and the reload it comes back as ten characters,
    // "ACE" and seven spaces, so the padding is done on the way through the file.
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

// A plain file takes the place of the folder "zorvane", so neither the folder nor an archive in it
// can be made. The answer must then fall back to the empty string, with the reason on stderr.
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
        // The cases leave different things at this path, the last one even a folder, so all of it
        // is cleared before the next is built.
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
            // Leaves an archive that opens properly but has no table in it.
            lib.DeleteFile("hs.dat");
        } else if (what == "short entry") {
            auto table = FullTable();
            // Two whole records and five bytes of a third: 2 x 18 + 5 = 41 bytes. The entry's
            // recorded size agrees with its data, so the fault is in the table's length and not in
            // the archive.
            table.resize(2 * HighScoreRecordSize + 5);
            WritePerUser(table);
        } else if (what == "cut in the table") {
            WritePerUser(FullTable());
            LibFile lib;
            ASSERT_TRUE(lib.Openlib(perUser.string()));
            // filestart counts from 1, hence the -1 for a file offset. The cut falls seven bytes
            // into the fourth record, while the directory still claims the full 180 bytes.
            fs::resize_file(perUser, size_t(lib.filestart(1) - 1 + 3 * HighScoreRecordSize + 7));
        } else {
            fs::create_directories(perUser);
        }
        const auto before = fs::is_directory(perUser) ? std::vector<uint8_t>{} : ReadFile(perUser);

        std::string err;
        highScoreArchive = Choose(&err);
        EXPECT_NE(err.find("is damaged"), std::string::npos) << err;
        // The damaged archive is not handed out as the place for scores, yet the load below must
        // still bring back its whole records.
        EXPECT_NE(highScoreArchive, perUser.string());
        LoadHighScores(); // must not end the process
        // The record at index wholeRecords is left unchecked, because the damage may fall inside
        // it. With 3 whole records, 0 to 2 must be intact, 3 may be anything and 4 to 9 must be
        // cleared. Cleared means ten zero bytes for the name, not spaces.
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
        // The result is not looked at. What counts is that the player's file keeps its bytes and
        // the new score stays in memory.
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
    // Copies are taken because a later setenv or unsetenv may invalidate the pointers getenv
    // returned. After this the pointers serve only to tell a variable that was unset from one that
    // was empty.
    const std::string keepXdg = savedXdg ? savedXdg : "", keepHome = savedHome ? savedHome : "";
    ::setenv("HOME", "/home/pilot", 1);
    // Only an absolute XDG_DATA_HOME is followed. Unset, empty and relative values all lead to
    // .local/share under HOME, which is why HOME is fixed above.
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
        // EXPECT and not ASSERT: leaving early would skip the restoring below and hand the changed
        // environment to later tests.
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

namespace {

// A new entry put in at `place` as the name entry does it, the ones below
// moving down.
void Enter(int place, const std::string& name, int32_t points) {
    // Goes from the bottom up so that each record is copied before it is overwritten; the last one
    // drops out. With place 0, record 8 goes to 9, then 7 to 8, down to 0 to 1. `place` must be
    // below HighScoreCount.
    for (int i = HighScoreCount - 1; i > place; --i)
        highScores[i] = highScores[i - 1];
    highScores[place] = {name, points, 1};
}

// Reads the names from the archive's raw bytes instead of through LoadHighScores, so a mistake
// shared by loading and saving cannot hide, and the global highScores stays as the test left it.
std::vector<std::string> StoredNames(const fs::path& archive) {
    LibFile lib;
    lib.Openlib(archive.string());
    const auto bytes = ReadFile(archive);
    const int32_t n = lib.filenumber("hs.dat");
    const size_t at = size_t(lib.filestart(n) - 1);
    std::vector<std::string> names; // the whole records the entry holds
    // Bounded by both the table's length and the entry's size: a 40-byte entry gives 40 / 18 = 2
    // names, and the partial record is passed over.
    for (int i = 0; i < std::min(HighScoreCount, lib.filesize(n) / 18); ++i) {
        std::string name(bytes.begin() + long(at + 18 * i), bytes.begin() + long(at + 18 * i + 10));
        // Cuts the padding: in "ACE" with seven spaces the last other character is at 2, so 3
        // characters are kept. For a name of spaces alone, npos + 1 wraps to 0 and gives an empty
        // string.
        names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    return names;
}

// Overwrites four bytes in place, lowest first, so -1 becomes four FF bytes. The vector does not
// grow; at + 4 must lie within it.
void Put32At(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = uint8_t(uint32_t(v) >> (8 * k));
}

} // namespace

TEST_F(ScoreStoreTest, ADamagedTableEntryIsReadAsFarAsIsSafeAndNeverWritten) {
    // The installed archive: pic.bmp (3 bytes), hs.dat (180), snd.wav (2);
    // entry i's start at 13 + 20 (i - 1) + 12, its size 4 bytes further.
    const auto good = ReadFile(installed);
    // Offsets into the directory: 29 for the size of pic.bmp, 45 for the start of hs.dat and 49
    // for its size.
    const size_t picSize = 13 + 16, hsStart = 13 + 20 + 12, hsSize = 13 + 20 + 16;
    // With a 13-byte header and three 20-byte entries the directory ends at 73, so starts of 5 and
    // 40 cannot be data, and no record is taken from them. Where only a size is too large (100000,
    // or 182 where 180 is right), the start still holds and all ten records are read, but the
    // entry counts as damaged all the same. A field of 0 means that nothing is patched.
    const struct {
        const char* what;
        size_t field;
        int32_t value;
        size_t cut;       // the file cut to this length, 0 to keep it
        int wholeRecords; // read back intact; the rest cleared
    } cases[] = {
        {"start inside the header", hsStart, 5, 0, 0},
        {"start inside the directory", hsStart, 40, 0, 0},
        {"start past the end", hsStart, int32_t(good.size()) + 50, 0, 0},
        {"negative size", hsSize, -1, 0, 0},
        {"size past the end", hsSize, 100000, 0, 10},
        {"size over the next entry", hsSize, 182, 0, 10},
        {"the entry before grown over it", picSize, 10, 0, 10},
        {"the file cut inside the table", 0, 0, 73 + 4 + 3 * 18 + 7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path, so what was remembered of the damage before must go, or this
        // case would not be judged on its own bytes.
        ForgetStoredTables();
        auto bytes = good;
        if (c.field) Put32At(bytes, c.field, c.value);
        if (c.cut) bytes.resize(c.cut);
        WriteFile(installed, bytes);
        highScoreArchive = installed.string();

        testing::internal::CaptureStderr();
        LoadHighScores();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Lines(err), 1) << err;
        EXPECT_NE(err.find("hs.dat"), std::string::npos) << err;
        for (int i = 0; i < HighScoreCount; ++i) {
            if (i < c.wholeRecords) {
                EXPECT_EQ(highScores[i].name, "PLAYER" + std::to_string(i) + "   ") << i;
                EXPECT_EQ(highScores[i].score, 1000 - 100 * i) << i;
            } else if (i > c.wholeRecords) {
                EXPECT_EQ(highScores[i].name, std::string(10, '\0')) << i;
                EXPECT_EQ(highScores[i].score, 0) << i;
            }
        }
        // Gives the save something new to write, so that unchanged bytes afterwards mean it
        // refused.
        Enter(0, "NEW", 99999);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(SaveHighScores());
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Lines(err), 1) << err;
        EXPECT_NE(err.find("could not be saved"), std::string::npos) << err;
        EXPECT_EQ(ReadFile(installed), bytes);
        EXPECT_EQ(highScores[0].score, 99999); // played on with in memory
    }
    // Not in this run, even once the archive is mended.
    WriteFile(installed, good);
    // Nothing is reloaded or forgotten after the mending, so the refusal has to come from what was
    // remembered of the last damaged load.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveHighScores());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(installed), good);
}

TEST_F(ScoreStoreTest, AnArchiveDecidedReadOnlyIsNeverWrittenWhoeverRunsTheGame) {
    // The per-user archive cannot be made, so the game stays on the
    // installed one, marked read-only: root too must leave it alone.
    MakeInstalledReadOnly();
    // Blocks the per-user folder with a plain file, so the choice ends on the read-only archive.
    fs::create_directories(perUser.parent_path().parent_path());
    WriteFile(perUser.parent_path(), {1});
    const auto before = ReadFile(installed);
    std::string err;
    EXPECT_EQ(Choose(&err), "");
    EXPECT_NE(err.find("will not be saved"), std::string::npos) << err;
    highScoreArchive = installed.string(); // what "" stands for in the game
    LoadHighScores();
    EXPECT_EQ(highScores[0].name, "PLAYER0   ");
    Enter(0, "ROOT", 7777);
    testing::internal::CaptureStderr();
    // Root could open this archive for writing despite its mode bits. The save must therefore go
    // by the earlier decision and not by whether an open succeeds.
    EXPECT_FALSE(SaveHighScores());
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find("read-only"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(installed), before);
    EXPECT_EQ(highScores[0].score, 7777);
}

TEST_F(ScoreStoreTest, EveryPathErrorOfThePerUserArchiveIsOneLineAndScoresInMemory) {
    MakeInstalledReadOnly();
    const auto installedBytes = ReadFile(installed);
    const fs::path folder = perUser.parent_path();
    struct Case {
        const char* what;
        bool nonRootOnly;
    };
    for (const Case& c :
         {Case{"a loop of links", false}, Case{"a link to nothing", false}, Case{"a FIFO", false},
          Case{"a folder that loops", false}, Case{"a folder that cannot be read", true}}) {
        SCOPED_TRACE(c.what);
        if (c.nonRootOnly && Root()) continue; // root reads any folder
        ForgetStoredTables();
        std::error_code ignored;
        // Permissions come back before the removal, since a folder without them cannot be emptied.
        // The error is dropped because the folder may be missing or a link to itself.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder);
        fs::remove_all(dir / "home");
        fs::create_directories(dir / "home");
        const std::string what = c.what;
        if (what == "a folder that loops") {
            // The folder is a link to itself, so any path through it fails to resolve, unlike the
            // next case, where the loop is at the archive's own name.
            fs::create_symlink(folder, folder);
        } else {
            fs::create_directories(folder);
            if (what == "a loop of links") fs::create_symlink(perUser, perUser);
            if (what == "a link to nothing") fs::create_symlink(folder / "gone.lib", perUser);
            if (what == "a FIFO") {
                ASSERT_EQ(::mkfifo(perUser.c_str(), 0644), 0);
            }
            if (what == "a folder that cannot be read") {
                WritePerUser(FullTable());
                // Has to come last: with the permissions gone, the archive could no longer be
                // written into the folder.
                fs::permissions(folder, fs::perms::none);
            }
        }
        ::alarm(20); // a FIFO must never be waited on
        std::string err;
        highScoreArchive = Choose(&err);
        EXPECT_EQ(Lines(err), 1) << err;
        // The choice answers with an empty string for the installed archive; the load needs the
        // real path here.
        if (highScoreArchive.empty()) highScoreArchive = installed.string();
        LoadHighScores();
        ::alarm(0);
        Enter(0, "MEM", 4242);
        testing::internal::CaptureStderr();
        SaveHighScores();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(highScores[0].score, 4242);
        EXPECT_EQ(ReadFile(installed), installedBytes);
    }
}

TEST_F(ScoreStoreTest, OnlyTheTemporariesAKilledRunLeftAreRemoved) {
    MakeInstalledReadOnly();
    WritePerUser(FullTable());
    const fs::path folder = perUser.parent_path();
    // Two leftovers with the same kind of name. Nobody holds a lock on the first, so it must go;
    // the second is locked below and must stay.
    WriteFile(folder / "scores.lib.zorvane-Dead01", {1, 2, 3});
    WriteFile(folder / "scores.lib.zorvane-Alive1", {1, 2, 3});
    // Names near ours that this game never makes, a folder among them
    // holding the player's own files: none of them is ours to remove.
    fs::create_directories(folder / ".zorvane-x1Y2z3");
    WriteFile(folder / ".zorvane-x1Y2z3" / "hs.dat", FullTable());
    WriteFile(folder / ".zorvane-aBcDeF", {4});
    // Fits the temporaries' naming pattern but is a folder, so the name alone must not be enough
    // for removal.
    fs::create_directories(folder / "scores.lib.zorvane-Folder");
    // A lock from flock belongs to this opening of the file, so it stands in the way of another
    // open even in the same process. It must be held until Choose has returned, hence the close
    // after it.
    const int alive = ::open((folder / "scores.lib.zorvane-Alive1").c_str(), O_RDONLY);
    ASSERT_GE(alive, 0);
    ASSERT_EQ(::flock(alive, LOCK_EX), 0); // a game still writing it
    EXPECT_EQ(Choose(), perUser.string());
    ::close(alive);
    std::vector<std::string> left = Temporaries(folder.string());
    // A folder is listed in no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".zorvane-aBcDeF", ".zorvane-x1Y2z3",
                                        "scores.lib.zorvane-Alive1", "scores.lib.zorvane-Folder"}));
    EXPECT_EQ(ReadFile(folder / ".zorvane-x1Y2z3" / "hs.dat"), FullTable());
}

TEST_F(ScoreStoreTest, TwoGamesSharingAnArchiveKeepEachOthersScores) {
    // One archive reached by two spellings of its path: two games, each
    // with its own view of the table.
    const std::string a = installed.string();
    // Joining paths does not tidy away the ".", so the two strings differ while naming one file.
    const std::string b = (dir / "install" / "." / "data.lib").string();
    HighScore gameA[HighScoreCount], gameB[HighScoreCount];
    // There is a single global highScores, so the two games take turns in it: `keep` puts a game's
    // table aside and `resume` brings it back, always together with setting highScoreArchive.
    auto keep = [](HighScore* into) { std::copy(highScores, highScores + HighScoreCount, into); };
    auto resume = [](const HighScore* from) { std::copy(from, from + HighScoreCount, highScores); };

    highScoreArchive = a;
    LoadHighScores();
    keep(gameA);
    highScoreArchive = b;
    LoadHighScores();
    keep(gameB);

    // A saves first; B, which never saw A's score, saves its own after.
    resume(gameA);
    highScoreArchive = a;
    Enter(HighScoreRank(5000), "ACE", 5000);
    ASSERT_TRUE(SaveHighScores());
    keep(gameA);
    resume(gameB);
    highScoreArchive = b;
    Enter(HighScoreRank(3000), "BOB", 3000);
    ASSERT_TRUE(SaveHighScores());
    // B's table had no ACE, yet ACE must survive B's save. The merged order is 5000, 3000, then
    // 1000 down to 300; PLAYER8 and PLAYER9, with 200 and 100, fall off the end.
    EXPECT_EQ(StoredNames(installed),
              (std::vector<std::string>{"ACE", "BOB", "PLAYER0", "PLAYER1", "PLAYER2", "PLAYER3",
                                        "PLAYER4", "PLAYER5", "PLAYER6", "PLAYER7"}));
    // And A again, placed by its score among both.
    resume(gameA);
    highScoreArchive = a;
    // A's own table lacks BOB, so 950 belongs at index 2 there but at index 3 in the file. The
    // save has to place it by score, keep BOB, and not enter A's earlier ACE a second time.
    // PLAYER7 drops out.
    Enter(HighScoreRank(950), "CAT", 950);
    ASSERT_TRUE(SaveHighScores());
    EXPECT_EQ(StoredNames(installed),
              (std::vector<std::string>{"ACE", "BOB", "PLAYER0", "CAT", "PLAYER1", "PLAYER2",
                                        "PLAYER3", "PLAYER4", "PLAYER5", "PLAYER6"}));
}

TEST_F(ScoreStoreTest, ASaveWaitsForTheLockAnotherProgramHolds) {
    highScoreArchive = installed.string();
    LoadHighScores();
    const auto before = ReadFile(installed);
    const int held = ::open(installed.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::vector<uint8_t> whileLocked;
    // Keeps the lock for 300 ms and reads the file just before letting go; closing the descriptor
    // releases the lock. A save that did not wait would show up in those bytes.
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        whileLocked = ReadFile(installed);
        ::close(held);
    });
    Enter(0, "LATE", 8888);
    // The result is kept and checked after the join: an ASSERT that returned while the thread was
    // still joinable would end the process, and whileLocked may be read only once the thread is
    // done.
    const bool saved = SaveHighScores();
    other.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(whileLocked, before);
    EXPECT_EQ(StoredNames(installed)[0], "LATE");
}

TEST_F(ScoreStoreTest, AShortTableEntryIsASaveThatDidNotKeepEverything) {
    auto table = FullTable();
    // 40 bytes hold two whole records and four bytes of a third, too little for the ten in memory.
    // The save returns false, although the top score does reach the file.
    table.resize(40);
    WritePerUser(table);
    highScoreArchive = perUser.string();
    LoadHighScores();
    Enter(0, "TOP", 5000);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveHighScores());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find("only in part"), std::string::npos) << err;
    EXPECT_EQ(StoredNames(perUser)[0], "TOP");
}

TEST_F(ScoreStoreTest, AnEmptyTableEntryIsNotASaveInPart) {
    // An entry of zero bytes has no room for even one record. Nothing is kept, so the message must
    // be that of a failed save, and the archive stays byte for byte the same.
    WritePerUser({});
    const auto before = ReadFile(perUser);
    highScoreArchive = perUser.string();
    LoadHighScores();
    Enter(0, "TOP", 5000);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveHighScores());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find("could not be saved"), std::string::npos) << err;
    EXPECT_EQ(err.find("in part"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(perUser), before);
}

// The child process exits with 0 when all three checks hold, 3 when one fails and 4 when the pipe
// cannot be set up. ScoreArchiveFor itself has to survive the signal and clean up its unfinished
// file. Both write ends of the pipe are closed before the read, so that with no message the read
// meets the end of the data instead of waiting forever.
TEST_F(ScoreStoreTest, AFileSizeLimitIsAFailedWriteNotTheEndOfTheGame) {
    MakeInstalledReadOnly();
    // In a process of its own, with the signal a write past the limit sends
    // at its default (ending the process) and stderr into a pipe, which no
    // file-size limit cuts short.
    EXPECT_EXIT(
        {
            int pipeFds[2];
            if (::pipe(pipeFds) != 0 || ::dup2(pipeFds[1], 2) < 0) std::_Exit(4);
            ::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 100; // the per-user archive takes 214 bytes
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const bool inMemory = ScoreArchiveFor(installed.string(), perUser.string()).empty();
            const bool nothingLeft =
                !fs::exists(perUser) && Temporaries(perUser.parent_path().string()).empty();
            char said[4096] = {};
            ::close(pipeFds[1]);
            ::close(2);
            const ssize_t got = ::read(pipeFds[0], said, sizeof said - 1);
            const std::string text(said, got > 0 ? size_t(got) : 0);
            const bool toldWhy =
                Lines(text) == 1 && text.find("File too large") != std::string::npos;
            std::_Exit(inMemory && nothingLeft && toldWhy ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ScoreStoreTest, PathsInMessagesAreEscaped) {
    MakeInstalledReadOnly();
    // The folder name carries a real escape byte, starting a sequence that clears a terminal.
    // SetUp's path is replaced, so Choose and TearDown use this one.
    perUser = dir / "ho\x1b[2Jme" / "zorvane" / "scores.lib";
    fs::create_directories(perUser.parent_path());
    WriteFile(perUser, {'j', 'u', 'n', 'k'});
    std::string err;
    EXPECT_NE(Choose(&err), perUser.string());
    EXPECT_EQ(Lines(err), 1) << err;
    // The expected text has a backslash, an x and the digits 1B in place of the byte, with the
    // rest of the path unchanged.
    EXPECT_NE(err.find("/ho\\x1B[2Jme/zorvane/scores.lib is damaged"), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
}
