// Nothing lost: the server killed (SIGKILL) and started again at random
// moments while clients upload, and two servers sharing one PostgreSQL
// database under uploads to both. Every game answered as taken is there,
// whole, under the id it was answered with, and nothing else is.
#include "HallTestSupport.h"

#include <atomic>
#include <map>
#include <mutex>
#include <random>

namespace {

using namespace hall_test;

// Runs hall servers as separate processes on an SQLite or PostgreSQL store, uploads replays from
// several client threads, and compares what is stored at the end with the ids the servers
// answered. Each test first asks SkipWithoutPostgres whether it can run, then takes a database
// from StoreFor, where an empty string means there was none to give. The clients claim work
// through an atomic counter and collect answers under a mutex. Once they are joined, those answers
// become the map that ExpectExactly checks against a running server.
std::string StoreFor(const char* kind, const Scratch& scratch) {
    if (std::string(kind) == "sqlite") return "sqlite:" + scratch / "hall.sqlite";
    std::string why;
    PostgresCluster* pg = SharedPostgres(why);
    return pg ? pg->NewDatabase() : "";
}

// True means the caller must skip. When PostgreSQL is required, a failure is recorded as well, so
// a missing cluster cannot pass as a plain skip.
bool SkipWithoutPostgres(const char* kind) {
    if (std::string(kind) != "postgres") return false;
    std::string why;
    if (SharedPostgres(why)) return false;
    if (PostgresRequired()) ADD_FAILURE() << why;
    return true;
}

// Checks that the hall holds exactly the games of `taken` (replay index to
// id), each with the bytes sent.
void ExpectExactly(const Hall& hall, const std::map<int, int64_t>& taken,
                   const std::vector<std::string>& replays) {
    // The comparison uses the reported total, not the rows returned, so one row is enough. A
    // missing total reads as -1, which no map size can equal.
    const Answer all = Get(hall, "/api/v1/scores?limit=1");
    EXPECT_EQ(all.json.value("total", int64_t(-1)), int64_t(taken.size()));
    for (const auto& [index, id] : taken) {
        const Answer bytes = Get(hall, "/api/v1/games/" + std::to_string(id) + "/replay");
        // A failed ASSERT leaves only this helper; the calling test goes on after it.
        ASSERT_EQ(bytes.status, 200) << "game " << id << " (replay " << index << ") is lost";
        // Comparing inside EXPECT_TRUE keeps the binary replay out of the failure output.
        EXPECT_TRUE(bytes.body == replays[size_t(index)]) << "game " << id << " is not whole";
    }
}

// The parameter is the store kind, as StoreFor and SkipWithoutPostgres understand it.
class HallKill : public testing::TestWithParam<const char*> {};

TEST_P(HallKill, EveryGameTakenSurvivesKillsAndNothingElseIsKept) {
    if (SkipWithoutPostgres(GetParam())) GTEST_SKIP() << "no PostgreSQL";
    Scratch scratch;
    const std::string db = StoreFor(GetParam(), scratch);
    ASSERT_FALSE(db.empty());
    constexpr int Uploads = 200, Clients = 8, Kills = 10;
    const std::string game = CorpusReplay("esc-in-taunt");
    std::vector<std::string> replays;
    for (int i = 0; i < Uploads; ++i)
        replays.push_back(Distinct(game, i));

    Hall hall;
    std::vector<std::string> args{
        "--db", db, "--data", DataLib, "--workers", "2", "--uploads-per-minute", "0"};
    std::string why;
    // Checked before any client thread exists, so a failed start can simply leave the test.
    ASSERT_TRUE(hall.Start(args, scratch / "hall.log", why)) << why;
    // The first start settles the port. Later starts ask for the same one, so the clients find the
    // new process at the address they already use.
    args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(hall.port)});
    std::atomic<int> port = hall.port;

    // Guards taken and wrong. The counters are atomic because next is claimed outside the lock.
    std::mutex lock;
    std::map<int, int64_t> taken; // by replay
    std::vector<std::string> wrong;
    std::atomic<int> next = 0, created = 0;
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&] {
            // Each index is handed out once, so one client alone sends a given replay and its
            // attempts follow one another.
            for (int i; (i = next++) < Uploads;) {
                // Sent again until it is answered as taken: a game whose
                // answer was lost with the server is found by its hash.
                for (int attempt = 0; attempt < 2000; ++attempt) {
                    // A new client for each attempt, so no connection to a killed process is used
                    // again.
                    httplib::Client client("127.0.0.1", port);
                    client.set_connection_timeout(1, 0);
                    client.set_read_timeout(30, 0);
                    const Answer a = AnswerOf(client.Post("/api/v1/games", replays[size_t(i)],
                                                          "application/octet-stream"));
                    if (a.status == 201 || a.status == 200) {
                        std::lock_guard<std::mutex> hold(lock);
                        if (a.status == 201) ++created;
                        const int64_t id = a.json.value("id", int64_t(0));
                        if (taken.count(i) && taken[i] != id)
                            wrong.push_back("two ids for one game");
                        taken[i] = id;
                        break;
                    }
                    // Status 0 and 503 are expected around a kill and lead to another attempt. Any
                    // other status is recorded and the replay given up, which also leaves taken
                    // too small for the size check below.
                    if (a.status != 0 && a.status != 503) {
                        std::lock_guard<std::mutex> hold(lock);
                        wrong.push_back(std::to_string(a.status) + " " + a.body);
                        break;
                    }
                    // With up to 2000 attempts, these pauses alone give a replay about 20 seconds
                    // to get through.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        });
    // The fixed seed repeats the same pauses in each run; where a kill lands among the uploads
    // still varies.
    std::mt19937 random(20240601);
    int amidUploads = 0;
    for (int k = 0; k < Kills; ++k) {
        // Waits 30 to 179 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + random() % 150));
        {
            std::lock_guard<std::mutex> hold(lock);
            if (int(taken.size()) < Uploads) ++amidUploads;
        }
        // SIGKILL cannot be caught, so the server gets no chance to flush or close anything.
        hall.Stop(SIGKILL);
        bool started = false;
        for (int attempt = 0; attempt < 50 && !started; ++attempt) {
            started = hall.Start(args, scratch / "hall.log", why);
            if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(started) << why;
    }
    // After the joins, taken and wrong can be read without the lock.
    for (auto& c : clients)
        c.join();
    // At least 5 of the 10 kills must come while replays are still unanswered, or the test would
    // prove little.
    EXPECT_GE(amidUploads, Kills / 2) << "the uploads were over before the kills";
    // The message is built only on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    ASSERT_EQ(int(taken.size()), Uploads);
    // Each upload was taken once; its answer may have been lost with a
    // kill, then found again (200).
    EXPECT_LE(created, Uploads);
    // The total also exposes a game stored twice by a repeated upload.
    ExpectExactly(hall, taken, replays);
}

INSTANTIATE_TEST_SUITE_P(Store, HallKill, testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

TEST(HallPostgres, TwoServersShareOneTableUnderUploadsToBoth) {
    if (SkipWithoutPostgres("postgres")) GTEST_SKIP() << "no PostgreSQL";
    Scratch scratch;
    const std::string db = StoreFor("postgres", scratch);
    ASSERT_FALSE(db.empty());
    // Both start at once on a database without tables: one makes them.
    Hall halls[2];
    std::string why[2];
    bool started[2];
    {
        // The first server starts on its own thread so that the two starts overlap. Each thread
        // writes only its own elements of started and why, and the join comes before they are
        // read.
        std::thread a([&] {
            started[0] = halls[0].Start(
                {"--db", db, "--data", DataLib, "--workers", "2", "--uploads-per-minute", "0"},
                scratch / "a.log", why[0]);
        });
        started[1] = halls[1].Start(
            {"--db", db, "--data", DataLib, "--workers", "2", "--uploads-per-minute", "0"},
            scratch / "b.log", why[1]);
        a.join();
    }
    ASSERT_TRUE(started[0]) << why[0];
    ASSERT_TRUE(started[1]) << why[1];

    constexpr int Games = 60, Clients = 8;
    const std::string game = CorpusReplay("closed-in-play");
    std::vector<std::string> replays;
    for (int i = 0; i < Games; ++i)
        replays.push_back(Distinct(game, i));
    std::mutex lock;
    std::map<int, std::vector<Answer>> answers;
    std::atomic<int> next = 0;
    std::vector<std::thread> clients;
    // Each game goes to both servers at once, from two clients.
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&, c] {
            // The counter runs from 0 to 119 and i / 2 names the game: 14 and 15 are both game 7,
            // so each game is sent twice.
            for (int i; (i = next++) < 2 * Games;) {
                const Answer a = Upload(halls[(i + c) % 2], replays[size_t(i / 2)]);
                // Locked only after the upload has returned; holding it earlier would make the
                // uploads take turns.
                std::lock_guard<std::mutex> hold(lock);
                answers[i / 2].push_back(a);
            }
        });
    for (auto& c : clients)
        c.join();
    std::map<int, int64_t> taken;
    for (const auto& [index, both] : answers) {
        ASSERT_EQ(both.size(), 2u);
        // One of the two answers must be 201 and the other 200. The sum below rules out any other
        // status, and both must name the same id.
        const int created = (both[0].status == 201) + (both[1].status == 201);
        const int found = (both[0].status == 200) + (both[1].status == 200);
        EXPECT_EQ(created, 1) << "game " << index << ": " << both[0].body << " / " << both[1].body;
        EXPECT_EQ(created + found, 2);
        EXPECT_EQ(both[0].json["id"], both[1].json["id"]);
        taken[index] = both[0].json.value("id", int64_t(0));
    }
    // Each server is asked for the whole set, whichever of them took a game.
    ExpectExactly(halls[0], taken, replays);
    ExpectExactly(halls[1], taken, replays);
    // Comparing the bodies as text also compares the order of the rows; the limit of 100 is above
    // the 60 games.
    EXPECT_EQ(Get(halls[0], "/api/v1/scores?limit=100").body,
              Get(halls[1], "/api/v1/scores?limit=100").body);
}

} // namespace
