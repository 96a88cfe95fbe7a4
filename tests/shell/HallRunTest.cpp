// zorvane-headless and a hall of fame, as a player's game meets one: a stand-in
// hall (tests/hall/standin.py) takes, refuses, is busy, is down or never
// answers, and the game's outbox keeps what was not delivered until a later
// run delivers it. With no hall set nothing reaches the network.
#include "platform/hall/HallClient.h"
#include "platform/hall/HallFiles.h"
#include "platform/replay/replay_format.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Exe = std::string(ZORVANE_BUILD_DIR) + "/zorvane-headless";
const std::string StandIn = (fs::path(__FILE__).parent_path().parent_path() / "hall/standin.py");
// The built-in player's game, played out to the end of its table (about 2000 frames).
const std::string Game = "--autopilot --daytime 20000 --until 8000";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int status;
    std::string err;
    double seconds;
};

class HallRunTest : public testing::Test {
  protected:
    std::unique_ptr<ScratchFolder> scratch;
    fs::path dir;
    pid_t server = -1;

    void SetUp() override {
        if (!fs::exists(Exe) || !fs::exists(ZORVANE_BUILD_DIR "/data.lib"))
            GTEST_SKIP() << "build zorvane-headless and data.lib first";
        if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is missing";
        scratch = std::make_unique<ScratchFolder>("hall-run");
        dir = scratch->path();
        fs::create_directories(dir / "config/zorvane");
    }
    void TearDown() override {
        Stop();
        scratch.reset();
    }

    // The stand-in hall in `mode`; its address.
    std::string Serve(const std::string& mode) {
        Stop();
        const fs::path at = dir / ("hall-" + mode);
        fs::create_directories(at);
        server = fork();
        if (server == 0) {
            execlp("python3", "python3", StandIn.c_str(), mode.c_str(), at.c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 500 && !fs::exists(at / "port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(fs::exists(at / "port")) << "the stand-in hall did not start";
        return "http://127.0.0.1:" + ReadAll(at / "port");
    }
    void Stop() {
        if (server <= 0) return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        server = -1;
    }
    fs::path Hall(const std::string& mode) { return dir / ("hall-" + mode); }

    void Settings(const std::string& text) {
        std::ofstream(dir / "config/zorvane/zorvane.conf") << text;
    }

    // `environment`: more NAME=VALUE words for the run.
    Outcome Headless(const std::string& options, const std::string& environment = "") {
        const std::string cmd = environment + " XDG_DATA_HOME='" + dir.string() +
                                "/data' XDG_CONFIG_HOME='" + dir.string() +
                                "/config' timeout 60 '" + Exe + "' " + options +
                                " > /dev/null 2> '" + dir.string() + "/err'";
        const auto start = std::chrono::steady_clock::now();
        const int raw = std::system(cmd.c_str());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(dir / "err"), took.count()};
    }

    std::vector<fs::path> Outbox() {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir / "data/zorvane/outbox", ec))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
};

// The pid of a process that has ended.
pid_t EndedPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Only the outbox's own temporaries that no run is writing are removed: a
// name the client gives one, a minute old, its writer ended.
TEST(HallOutbox, OnlyPartsLeftByAnEndedRunAreRemoved) {
    ScratchFolder scratch("hall-outbox");
    const fs::path outbox = scratch.path();
    const std::string ended = std::to_string(EndedPid()), running = std::to_string(getpid());
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    const auto fresh = fs::file_time_type::clock::now() - std::chrono::seconds(10);
    const struct {
        std::string name;
        fs::file_time_type written;
        bool goes;
    } files[] = {
        {".000000000000001-" + ended + "-1.zvr.part", old, true},
        {".000000000000002-" + ended + "-7.zvr.part", fresh, false}, // may be written now
        {".000000000000003-" + running + "-1.zvr.part", old, false}, // its writer runs
        {"000000000000004-" + ended + "-1.zvr", old, false},         // a game
        {".000000000000005-" + ended + "-1.zvr", old, false},
        {".00000000000006-" + ended + "-1.zvr.part", old, false}, // not a name of ours
        {".000000000000007-" + ended + ".zvr.part", old, false},
        {".000000000000008-x-1.zvr.part", old, false},
        {".notes.part", old, false},
    };
    for (const auto& f : files) {
        std::ofstream(outbox / f.name) << "ZVRP";
        fs::last_write_time(outbox / f.name, f.written);
    }
    // Nor anything but a plain file.
    const fs::path folder = outbox / (".000000000000009-" + ended + "-1.zvr.part");
    fs::create_directory(folder);
    fs::last_write_time(folder, old);
    EXPECT_EQ(hall::RemoveStaleParts(outbox.string()), 1);
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(outbox / f.name), !f.goes) << f.name;
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_EQ(hall::RemoveStaleParts((outbox / "missing").string()), 0);
}

int LineCount(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(HallRunTest, TheHallGetsTheRecordedGameAndTheNameSet) {
    const std::string url = Serve("take");
    Settings("hall = " + url + "\nname = Ace Pilot\n");
    const fs::path recorded = dir / "game.zvr";
    const Outcome r =
        Headless(Game + " --record '" + recorded.string() + "'", "ZORVANE_HALL_WAIT_MS=30000");
    ASSERT_EQ(r.status, 0) << r.err;
    // The hall answered before the run ended: the game it holds is the
    // replay recorded, byte for byte, with the score the game ended with.
    const std::string sent = ReadAll(recorded);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(ReadAll(Hall("take") / "game-1.zvr"), sent);
    EXPECT_EQ(ReadAll(Hall("take") / "game-1.name"), "Ace Pilot");
    replay::File file;
    std::string why;
    ASSERT_TRUE(replay::ReadFile(recorded.string(), file, why)) << why;
    EXPECT_GT(file.header.score, 0);
    EXPECT_NE(r.err.find("201 {\"id\": 1, \"name\": \"Ace Pilot\", \"score\": " +
                         std::to_string(file.header.score)),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(Outbox().empty());

    // The hall gone, the game shows the table it fetched last, and the
    // player's rank; another hall's table is not this one's.
    Stop();
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    hall::StartHall(url, "");
    const hall::Table t = hall::WorldTable();
    hall::FinishHall(0);
    hall::StartHall("http://127.0.0.1:9", "");
    const hall::Table other = hall::WorldTable();
    hall::FinishHall(0);
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(t.fetched);
    EXPECT_EQ(t.hallName, url.substr(7));
    ASSERT_EQ(t.scores.size(), 1u);
    EXPECT_EQ(t.scores[0].score, file.header.score);
    EXPECT_EQ(t.scores[0].name, "Ace Pilot");
    EXPECT_EQ(t.bestRank, 1);
    EXPECT_FALSE(other.fetched);
    EXPECT_TRUE(other.scores.empty());
}

TEST_F(HallRunTest, WhatTheHallCannotTakeWaitsAndWhatItRefusesGoes) {
    const struct {
        const char* mode; // "down": nothing listens
        bool kept;
        const char* said;
    } cases[] = {
        {"down", true, "could not take"},
        {"busy", true, "could not take"},
        {"silent", true, ""},
        {"refuse", false, "(422: the replay does not verify); removed from the outbox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove_all(dir / "data");
        const std::string url =
            std::string(c.mode) == "down" ? "http://127.0.0.1:9" : Serve(c.mode);
        const fs::path recorded = dir / "game.zvr";
        const Outcome alone = Headless(Game + " --record '" + recorded.string() + "'");
        // A hall that answers is waited for however slow the build; the one
        // that never answers, and the one not there, get the player's wait.
        const bool answers = std::string(c.mode) == "busy" || std::string(c.mode) == "refuse";
        const Outcome r = Headless(Game + " --record '" + recorded.string() + "' --hall " + url,
                                   answers ? "ZORVANE_HALL_WAIT_MS=30000" : "");
        ASSERT_EQ(r.status, 0) << r.err;
        // Neither a hall that never answers nor a busy one holds the run
        // up: it ends well within a second of the game's end.
        EXPECT_LT(r.seconds - alone.seconds, 1.0);
        EXPECT_EQ(LineCount(r.err, "zorvane: "), *c.said ? 1 : 0) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        const auto kept = Outbox();
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
        if (!c.kept) continue;
        // The next run delivers it, though it plays no game.
        const std::string bytes = ReadAll(kept[0]);
        EXPECT_EQ(bytes, ReadAll(recorded));
        const Outcome next =
            Headless("--until 5 --hall " + Serve("take"), "ZORVANE_HALL_WAIT_MS=30000");
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(Outbox().empty()) << next.err;
        EXPECT_EQ(ReadAll(Hall("take") / "game-1.zvr"), bytes);
        fs::remove_all(Hall("take"));
    }
}

TEST_F(HallRunTest, TheOutboxGoesOldestFirst) {
    std::vector<std::string> games;
    for (const char* daytime : {"20000", "30000", "40000"}) {
        const fs::path recorded = dir / (std::string(daytime) + ".zvr");
        const Outcome r =
            Headless("--autopilot --daytime " + std::string(daytime) + " --until 8000 --record '" +
                     recorded.string() + "' --hall http://127.0.0.1:9");
        ASSERT_EQ(r.status, 0) << r.err;
        games.push_back(ReadAll(recorded));
    }
    ASSERT_NE(games[0], games[1]);
    ASSERT_NE(games[1], games[2]);
    ASSERT_EQ(Outbox().size(), 3u);
    // What a crash left half written is not a game to send; an hour old and
    // its writer gone, it goes.
    const fs::path outbox = dir / "data/zorvane/outbox";
    std::ofstream(outbox / ".000000000000001-1-1.zvr.part") << "ZVRP";
    const fs::path stale =
        outbox / (".000000000000002-" + std::to_string(EndedPid()) + "-1.zvr.part");
    std::ofstream(stale) << "ZVRP";
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const Outcome r = Headless("--until 5 --hall " + Serve("take"), "ZORVANE_HALL_WAIT_MS=30000");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(Hall("take") / "game-4.zvr"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(outbox / ".000000000000001-1-1.zvr.part"));
    for (size_t i = 0; i < games.size(); ++i)
        EXPECT_EQ(ReadAll(Hall("take") / ("game-" + std::to_string(i + 1) + ".zvr")), games[i])
            << "game " << i + 1;
}

TEST_F(HallRunTest, WithoutAHallNothingGoesOutAndTheGameIsTheSame) {
    const std::string url = Serve("take");
    const fs::path connections = Hall("take") / "connections";
    // The dynamic loader's account of what each run loaded: the HTTP library
    // only with a hall, so that a run without one pays nothing for it.
    const fs::path loads = dir / "loads";
    const std::string traced = "LD_DEBUG=files LD_DEBUG_OUTPUT='" + (loads / "ld").string() + "'";
    const auto loadedHttp = [&] {
        bool found = false;
        for (const auto& e : fs::directory_iterator(loads))
            found = found || ReadAll(e.path()).find("libcurl") != std::string::npos;
        fs::remove_all(loads);
        fs::create_directories(loads);
        return found;
    };
    fs::create_directories(loads);
    // The same game with a hall and without: the same frames, the same trace.
    Settings("hall = " + url + "\n");
    ASSERT_EQ(Headless(Game + " --trace '" + (dir / "with.trace").string() + "'", traced).status,
              0);
    ASSERT_TRUE(fs::exists(connections));
    EXPECT_TRUE(loadedHttp());
    fs::remove(connections);
    const struct {
        const char* what;
        std::string settings, options;
    } cases[] = {
        {"no hall set", "name = Ace\n", ""},
        {"the settings' hall put off for the run", "hall = " + url + "\n", "--hall ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(c.settings);
        const Outcome r =
            Headless(Game + " --record '" + (dir / "game.zvr").string() + "' --trace '" +
                         (dir / "without.trace").string() + "' " + c.options,
                     traced);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(loadedHttp());
        EXPECT_FALSE(fs::exists(connections));
        EXPECT_FALSE(fs::exists(dir / "data/zorvane/outbox"));
        EXPECT_EQ(ReadAll(dir / "without.trace"), ReadAll(dir / "with.trace"));
    }
}

// A run that ends at once, while the client's thread is still loading and
// starting the HTTP library, ends cleanly: the end waits for that start
// rather than letting the libraries' own ends run under it. (The thread is
// let go still running, so a sanitizer build's leak check would count what
// it holds: it is off for these runs.)
TEST_F(HallRunTest, ARunEndingWhileTheHttpLibraryStartsEndsCleanly) {
    const std::string environment =
        "ZORVANE_HALL_WAIT_MS=0 ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"";
    for (int run = 0; run < 30; ++run) {
        const Outcome r = Headless("--until 1 --hall http://127.0.0.1:9", environment);
        ASSERT_EQ(r.status, 0) << "run " << run << ": " << r.err;
    }
}

TEST_F(HallRunTest, AnAddressThatIsNoHallIsACommandLineError) {
    for (const char* url : {"ftp://example.org", "file:///etc/passwd", "http://", "'a b'"}) {
        SCOPED_TRACE(url);
        const Outcome r = Headless(std::string("--until 5 --hall ") + url);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--hall: "), std::string::npos) << r.err;
    }
}

TEST_F(HallRunTest, TheRealHallKeepsTheGameWithItsScoreAndRefusesADamagedOne) {
    const std::string server = std::string(ZORVANE_BUILD_DIR) + "/zorvane-hall";
    if (!fs::exists(server)) GTEST_SKIP() << "zorvane-hall is not built here";
    const fs::path log = dir / "hall.log";
    this->server = fork();
    if (this->server == 0) {
        const std::string db = "sqlite:" + (dir / "hall.db").string();
        if (!freopen(log.c_str(), "w", stderr)) _exit(127);
        execl(server.c_str(), server.c_str(), "--listen", "127.0.0.1:0", "--db", db.c_str(),
              "--data", ZORVANE_BUILD_DIR "/data.lib", "--workers", "1", nullptr);
        _exit(127);
    }
    std::string url;
    for (int i = 0; i < 1000 && url.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string said = ReadAll(log);
        const size_t at = said.find("listening on ");
        if (at != std::string::npos && said.find('/', at + 21) != std::string::npos)
            url = said.substr(at + 13, said.find('/', at + 21) - at - 13);
    }
    ASSERT_FALSE(url.empty()) << ReadAll(log);

    const fs::path recorded = dir / "game.zvr";
    Settings("name = Tester\n");
    // The hall plays the game again before it answers: the run waits for
    // that however slow the build (a sanitizer build's plays slowly).
    const Outcome r = Headless(Game + " --record '" + recorded.string() + "' --hall " + url,
                               "ZORVANE_HALL_WAIT_MS=30000");
    ASSERT_EQ(r.status, 0) << r.err;
    replay::File file;
    std::string why;
    ASSERT_TRUE(replay::ReadFile(recorded.string(), file, why)) << why;
    EXPECT_NE(r.err.find(": 201 {"), std::string::npos) << r.err;
    EXPECT_TRUE(Outbox().empty()) << r.err;
    // What the hall keeps, as its table says it (read with Python's own client).
    const std::string table = (dir / "table.json").string();
    ASSERT_EQ(std::system(("python3 -c 'import sys, urllib.request; sys.stdout.write(urllib."
                           "request.urlopen(sys.argv[1]).read().decode())' '" +
                           url + "/api/v1/scores?limit=10' > '" + table + "'")
                              .c_str()),
              0);
    EXPECT_NE(ReadAll(table).find(
                  "\"name\":\"Tester\",\"rank\":1,\"score\":" + std::to_string(file.header.score) +
                  ",\"stage\":" + std::to_string(file.header.stage)),
              std::string::npos)
        << ReadAll(table);

    // A damaged replay waiting in the outbox is refused and removed, with one line.
    std::string damaged = ReadAll(recorded);
    damaged[damaged.size() / 2] ^= 0x55;
    fs::create_directories(dir / "data/zorvane/outbox");
    std::ofstream(dir / "data/zorvane/outbox/000000000000001-1-1.zvr", std::ios::binary) << damaged;
    const Outcome next = Headless("--until 5 --hall " + url, "ZORVANE_HALL_WAIT_MS=30000");
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(LineCount(next.err, "zorvane: the hall refused 000000000000001-1-1.zvr (422: "), 1)
        << next.err;
    EXPECT_TRUE(Outbox().empty());
}

TEST_F(HallRunTest, ABusyHallIsTriedAgainWhenItSays) {
    // In the game's own process: the hall says to come back in a second.
    const std::string url = Serve("busy");
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    hall::StartHall(url, "");
    hall::SendGame({'Z', 'V', 'R', 'P'});
    std::vector<double> posts;
    for (int i = 0; i < 500 && posts.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        posts.clear();
        std::istringstream requests(ReadAll(Hall("busy") / "requests"));
        std::string method, path;
        double at;
        while (requests >> method >> path >> at)
            if (method == "POST") posts.push_back(at);
    }
    hall::FinishHall(0);
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(posts.size(), 2u) << "the game was not tried again";
    EXPECT_GE(posts[1] - posts[0], 0.9) << "tried again before the hall said";
    EXPECT_EQ(Outbox().size(), 1u);
}
