// The hall's API as a client sees it, over each store: what is taken and
// what it answers, what is refused and that a refusal changes nothing.
#include "HallTestSupport.h"

namespace {

using namespace hall_test;

// Each test runs once for each store: SetUp turns the parameter into the value of `--db`, and the
// test then calls StartHall itself, since the options differ from test to test. The stores start
// empty, so counts and ranks can be given as exact numbers.
class HallApi : public testing::TestWithParam<const char*> {
  protected:
    // Declared before `hall` and so destroyed after it: the server is killed and waited for before
    // the folder with its database and log is removed.
    Scratch scratch;
    Hall hall;
    std::string db;
    const std::string nameEntry = CorpusReplay("autopilot-name-entry"); // types AUTO, score 15
    const std::string closedInPlay = CorpusReplay("closed-in-play");    // no name typed, 18
    const std::string escInTaunt = CorpusReplay("esc-in-taunt");        // abandoned, 0

    void SetUp() override {
        ASSERT_FALSE(scratch.dir.empty());
        if (std::string(GetParam()) == "postgres") {
            std::string why;
            PostgresCluster* pg = SharedPostgres(why);
            if (!pg) {
                // FAIL and GTEST_SKIP both return from SetUp, and the test's body does not run
                // after either.
                if (PostgresRequired()) FAIL() << why;
                GTEST_SKIP() << why;
            }
            // The cluster is shared by the whole run, so each test gets a database of its own;
            // games left by another would change the totals and ranks.
            db = pg->NewDatabase();
            ASSERT_FALSE(db.empty()) << "createdb failed";
        } else {
            db = "sqlite:" + scratch / "hall.sqlite";
        }
    }

    // `extra` goes after the defaults, so a test that needs one worker passes `--workers` a second
    // time and relies on the later value.
    void StartHall(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--db", db, "--data", DataLib, "--workers", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string why;
        ASSERT_TRUE(hall.Start(args, scratch / "hall.log", why)) << why;
    }

    // An answer without a `total` reads as -1, which cannot be mistaken for an empty table's 0.
    int64_t Total() { return Get(hall, "/api/v1/scores").json.value("total", int64_t(-1)); }
};

TEST_P(HallApi, AGameIsTakenOnceAndReadBackAsPlayed) {
    StartHall();
    const Answer first = Upload(hall, nameEntry, "?name=SOMEONE");
    ASSERT_EQ(first.status, 201) << first.body;
    // The name typed in the game's own entry wins over the one asked for;
    // the rest comes from the play.
    EXPECT_EQ(first.json["name"], "AUTO");
    EXPECT_EQ(first.json["score"], 15);
    EXPECT_EQ(first.json["stage"], 1);
    EXPECT_EQ(first.json["rank"], 1);
    const int64_t id = first.json["id"];

    // The same bytes under another name: 200 instead of 201, with the first id, says the game was
    // known already and no second one was made.
    const Answer again = Upload(hall, nameEntry, "?name=OTHER");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json["id"], id);

    const Answer record = Get(hall, "/api/v1/games/" + std::to_string(id));
    ASSERT_EQ(record.status, 200);
    EXPECT_EQ(record.json["frames"], 1119);
    EXPECT_EQ(record.json["ending"], "played out");
    EXPECT_EQ(record.json["name"], "AUTO");
    const Answer bytes = Get(hall, "/api/v1/games/" + std::to_string(id) + "/replay");
    EXPECT_EQ(bytes.status, 200);
    // Compared inside EXPECT_TRUE so that a mismatch prints the message and not two binary files.
    EXPECT_TRUE(bytes.body == nameEntry) << "the stored replay is not the one sent";
}

TEST_P(HallApi, TheTableIsBestFirstWithRanksAndPages) {
    StartHall();
    // Sent with scores 0, 15, 18 and 15 again, so a table that merely kept the order of arrival,
    // or its reverse, would fail below.
    ASSERT_EQ(Upload(hall, escInTaunt, "?name=ZERO").status, 201);
    ASSERT_EQ(Upload(hall, nameEntry).status, 201);
    // The query decodes to `Ann <b>_Lee!!`, an emoji and `xyz`. Without the angle brackets the
    // first ten characters are `Ann b_Lee!`, which is what the table has to show.
    ASSERT_EQ(Upload(hall, closedInPlay, "?name=Ann%20%3Cb%3E_Lee!!%F0%9F%98%80xyz").status, 201);
    // A tie goes to the game taken first.
    const Answer tie = Upload(hall, Distinct(nameEntry, 1));
    ASSERT_EQ(tie.status, 201);
    // 18 is first and the earlier 15 second, so the new 15 comes third and pushes the 0 down to
    // fourth.
    EXPECT_EQ(tie.json["rank"], 3);

    const Answer all = Get(hall, "/api/v1/scores");
    ASSERT_EQ(all.status, 200);
    EXPECT_EQ(all.json["total"], 4);
    struct Row {
        int rank, score;
        const char* name;
    };
    // The name asked for is cut to what the game's font draws, ten at most.
    const Row rows[] = {{1, 18, "Ann b_Lee!"}, {2, 15, "AUTO"}, {3, 15, "AUTO"}, {4, 0, "ZERO"}};
    ASSERT_EQ(all.json["scores"].size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(all.json["scores"][i]["rank"], rows[i].rank);
        EXPECT_EQ(all.json["scores"][i]["score"], rows[i].score);
        EXPECT_EQ(all.json["scores"][i]["name"], rows[i].name);
    }
    // Skipping one row makes the page begin at rank 2: ranks and `total` are those of the whole
    // table, not of the page.
    const Answer page = Get(hall, "/api/v1/scores?limit=2&offset=1");
    ASSERT_EQ(page.json["scores"].size(), 2u);
    EXPECT_EQ(page.json["scores"][0]["rank"], 2);
    EXPECT_EQ(page.json["total"], 4);
    // An offset past the end is a valid question with an empty answer, unlike a negative one,
    // which is refused with 400.
    EXPECT_EQ(Get(hall, "/api/v1/scores?offset=1000000").json["scores"].size(), 0u);

    // The page: every row, each linking to its replay, no script.
    const Answer html = Get(hall, "/");
    EXPECT_EQ(html.status, 200);
    EXPECT_NE(html.body.find("Ann b_Lee!"), std::string::npos);
    const std::string firstId = std::to_string(int64_t(all.json["scores"][0]["id"]));
    EXPECT_NE(html.body.find("href=\"/api/v1/games/" + firstId + "/replay\""), std::string::npos);
    EXPECT_EQ(html.body.find("<script"), std::string::npos);
    // Without the browser build beside it, no row offers to watch its game.
    EXPECT_EQ(html.body.find(">watch<"), std::string::npos);
}

// A replay, and a made-up one, the same but for one thing.
std::string Altered(const std::string& bytes, void (*change)(replay::File&)) {
    // Encoding anew gives a well-formed file, so the hall has to refuse it for what it claims and
    // not as damaged. `change` is a plain function pointer, so the lambdas passed in cannot
    // capture anything.
    replay::File file = Decoded(bytes);
    change(file);
    return Encoded(file);
}

TEST_P(HallApi, WhatDoesNotVerifyIsRefusedWithAReasonAndNothingChanges) {
    // The limits are set around the replays used: nameEntry plays 1119 frames, so under 1200 its
    // altered copies are refused for their alteration and not their length, and 4096 bytes is
    // below the 5000 sent by the last case.
    StartHall({"--max-frames", "1200", "--max-upload", "4096"});
    // One game is in the table beforehand, so the total of 1 at the end shows that the refusals
    // neither added nor removed any.
    ASSERT_EQ(Upload(hall, escInTaunt).status, 201);
    std::string damaged = nameEntry;
    // Flips a single bit in the middle of the file, with its length unchanged.
    damaged[damaged.size() / 2] ^= 0x10;
    std::string reads = nameEntry;
    const struct {
        const char* what;
        std::string body;
        int status;
        const char* says;
    } cases[] = {
        {"not a replay", "GIF89a, whatever else", 422, "not a replay"},
        {"empty", "", 422, "not a replay"},
        {"damaged", damaged, 422, "damaged"},
        {"cut short", nameEntry.substr(0, nameEntry.size() - 9), 422, "damaged"},
        {"a score it did not make",
         Altered(nameEntry, [](replay::File& f) { f.header.score = 9000; }), 422,
         "otherwise than recorded"},
        {"moves it did not make",
         Altered(nameEntry, [](replay::File& f) { f.reads[f.reads.size() / 3] ^= 0x5A; }), 422,
         "replay"},
        {"another data.lib",
         Altered(nameEntry, [](replay::File& f) { f.header.assetsChecksum ^= 1; }), 422,
         "other pictures and sounds"},
        {"longer than the hall plays", CorpusReplay("autopilot-meteor-shower"), 422, "longer than"},
        {"larger than the hall takes", std::string(5000, 'x'), 413, ""},
    };
    for (const auto& c : cases) {
        const Answer a = Upload(hall, c.body);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        // Only a 422 is searched for its reason; for the 413 the status is all that is checked.
        if (c.status == 422) {
            const std::string error = a.json.value("error", "");
            EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
            EXPECT_EQ(error.back(), '.') << c.what << ": one sentence";
        }
    }
    EXPECT_EQ(Total(), 1);
}

TEST_P(HallApi, BadRequestsGetAReasonAndChangeNothing) {
    // One second, so that the client that stalls at the end of this test is dropped quickly.
    StartHall({"--timeout", "1"});
    ASSERT_EQ(Upload(hall, escInTaunt).status, 201);
    // 400 is for a query that cannot be used, 404 for something that is not there, 405 for a
    // method the route does not take. The numbers of more than twenty digits do not fit in 64 bits
    // and must be refused, not wrapped around.
    const struct {
        const char* method;
        const char* path;
        int status;
    } cases[] = {
        {"GET", "/api/v1/scores?limit=abc", 400},
        {"GET", "/api/v1/scores?limit=0", 400},
        {"GET", "/api/v1/scores?limit=101", 400},
        {"GET", "/api/v1/scores?offset=-1", 400},
        {"GET", "/api/v1/scores?offset=99999999999999999999999999", 400},
        {"GET", "/api/v1/scores?limit=1&limit=2", 400},
        {"GET", "/?offset=x", 400},
        {"GET", "/api/v1/games/0", 404},
        {"GET", "/api/v1/games/999999999", 404},
        {"GET", "/api/v1/games/1x", 404},
        {"GET", "/api/v1/games/1/replay/more", 404},
        {"GET", "/api/v1/games/12345678901234567890123", 404},
        {"GET", "/api/v1/games/%2e%2e%2fetc%2fpasswd", 404},
        {"GET", "/etc/passwd", 404},
        {"GET", "/play/index.html", 404}, // no --web
        {"GET", "/api/v1/games", 405},
        {"DELETE", "/api/v1/games/1", 405},
        {"PUT", "/api/v1/scores", 405},
        {"POST", "/", 405},
    };
    for (const auto& c : cases) {
        // The request is filled in by hand so that one loop can send GET, DELETE, PUT and POST
        // alike.
        auto client = hall.Client();
        const Answer a = AnswerOf(client.send([&] {
            httplib::Request r;
            r.method = c.method;
            r.path = c.path;
            return r;
        }()));
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << ": " << a.body;
        // The reason is read as JSON for the HTML page too, as with `/?offset=x`.
        EXPECT_FALSE(a.json.value("error", "").empty()) << c.method << " " << c.path;
    }
    // What the HTTP library refuses before any route: malformed, too long.
    const struct {
        const char* what;
        std::string request;
        // The start of the status line, so `HTTP/1.1 4` accepts any 4xx.
        const char* status;
    } raw[] = {
        {"no HTTP at all", "\x16\x03\x01 hello\r\n\r\n", "HTTP/1.1 400"},
        {"a bad request line", "GET\r\n\r\n", "HTTP/1.1 400"},
        {"a header beyond its limit",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
         "HTTP/1.1 4"},
        {"an address beyond its limit", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 414"},
        {"a body larger than said",
         "POST /api/v1/games HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
         "Content-Length: 99999999\r\n\r\nZVRP",
         "HTTP/1.1 413"},
    };
    // Sent through a bare socket, as a client library would not produce such requests. In the last
    // case 4 bytes follow a declared length of 99999999, so the 413 has to come from the header
    // alone.
    for (const auto& r : raw) {
        const std::string got = Raw(hall.port, r.request, 5);
        EXPECT_EQ(got.rfind(r.status, 0), 0u) << r.what << ": " << got.substr(0, 200);
    }
    // A client that stops halfway is let go after the timeout, and the rest are served.
    const auto began = std::chrono::steady_clock::now();
    // The blank line that ends the headers is left out. Raw would wait 20 seconds for a silent
    // server, so returning in under 10 means the hall ended the wait itself.
    const std::string slow = Raw(hall.port, "GET /api/v1/scores HTTP/1.1\r\nHost: x\r\n", 20);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_EQ(slow.find("200 OK"), std::string::npos);
    EXPECT_EQ(Total(), 1);
    EXPECT_EQ(Get(hall, "/healthz").status, 200);
}

TEST_P(HallApi, AnAddressPastItsUploadsForTheMinuteWaits) {
    StartHall({"--uploads-per-minute", "3"});
    // Distinct changes the date in each replay; identical bytes would be answered with 200 as a
    // game already taken.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Upload(hall, Distinct(escInTaunt, i)).status, 201);
    const Answer refused = Upload(hall, Distinct(escInTaunt, 3));
    EXPECT_EQ(refused.status, 429);
    EXPECT_TRUE(refused.headers.count("Retry-After"));
    EXPECT_EQ(Total(), 3);
    // Reading is not uploading.
    EXPECT_EQ(Get(hall, "/api/v1/scores").status, 200);
}

TEST_P(HallApi, AFullQueueAsksToComeBack) {
    // One worker and one place in the queue against 16 uploads at once, so that some find both
    // occupied.
    StartHall({"--workers", "1", "--queue", "1"});
    constexpr int Clients = 16;
    // Sized before the threads start: each writes only its own element, so no lock is needed and
    // nothing is moved under them.
    std::vector<Answer> answers(Clients);
    std::vector<std::thread> clients;
    for (int i = 0; i < Clients; ++i)
        clients.emplace_back([&, i] { answers[size_t(i)] = Upload(hall, Distinct(nameEntry, i)); });
    for (auto& c : clients)
        c.join();
    int taken = 0, busy = 0;
    for (const Answer& a : answers) {
        if (a.status == 201) ++taken;
        if (a.status == 503) {
            ++busy;
            EXPECT_TRUE(a.headers.count("Retry-After"));
        }
        EXPECT_TRUE(a.status == 201 || a.status == 503) << a.status << " " << a.body;
    }
    // How many get through depends on timing, so no exact number is expected: at least one is
    // turned away, and the table holds just as many games as were answered with 201.
    EXPECT_GT(busy, 0);
    EXPECT_EQ(Total(), taken);
}

TEST_P(HallApi, AWorkerLostIsSaidAndNoGameIsTakenWithoutPlay) {
    StartHall({"--workers", "1"});
    ASSERT_EQ(Upload(hall, escInTaunt).status, 201);
    // The server's one child is its worker.
    const std::string pid = std::to_string(hall.pid);
    // Linux lists here the children of the process's main thread, whose thread id equals the
    // process id.
    std::istringstream children(ReadAll("/proc/" + pid + "/task/" + pid + "/children"));
    pid_t worker = 0;
    // Must end the test when nothing is read: `worker` would be 0, and kill with pid 0 signals the
    // test's own process group.
    ASSERT_TRUE(children >> worker) << "no worker found";
    ::kill(worker, SIGKILL);
    // With nobody to play the game it is put off with 503, not taken on its word, and the health
    // check reports the same state.
    const Answer lost = Upload(hall, nameEntry);
    EXPECT_EQ(lost.status, 503) << lost.body;
    EXPECT_TRUE(lost.headers.count("Retry-After"));
    EXPECT_EQ(Get(hall, "/healthz").status, 503);
    EXPECT_EQ(Total(), 1);
    // What was taken is still read as before.
    EXPECT_EQ(Get(hall, "/api/v1/scores").status, 200);
}

TEST_P(HallApi, RemoveTakesAGameDown) {
    StartHall();
    const Answer a = Upload(hall, nameEntry);
    ASSERT_EQ(a.status, 201);
    const std::string id = std::to_string(int64_t(a.json["id"]));
    // Runs the program a second time on the store the server has open. The quotes around `db` are
    // needed: a PostgreSQL URL contains `&`, which the shell would take as the end of the command.
    const std::string remove = "'" + HallExe + "' remove " + id + " --db '" + db + "' > '" +
                               scratch / "remove.out" + "' 2>&1";
    EXPECT_EQ(std::system(remove.c_str()), 0) << ReadAll(scratch / "remove.out");
    // The server was not restarted, so it has to notice a removal made by another process.
    EXPECT_EQ(Get(hall, "/api/v1/games/" + id).status, 404);
    EXPECT_EQ(Total(), 0);
    EXPECT_NE(std::system(remove.c_str()), 0); // not there any more
    // The second run overwrote the output file, so this is its message and not the first one's.
    EXPECT_NE(ReadAll(scratch / "remove.out").find("no game " + id), std::string::npos);
}

TEST_P(HallApi, TheFiguresCountRequestsByRouteAndStatus) {
    StartHall();
    ASSERT_EQ(Upload(hall, nameEntry).status, 201);
    // Asks for a game that is not there, to be counted under the route's pattern `{id}` and not
    // under the number asked for.
    Get(hall, "/api/v1/games/424242");
    const std::string text = Get(hall, "/metrics").body;
    // Exact counts hold because this hall was started by this test; the 2 workers are StartHall's
    // default.
    for (const char* line :
         {"zorvane_hall_requests_total{route=\"/api/v1/games\",status=\"201\"} 1",
          "zorvane_hall_requests_total{route=\"/api/v1/games/{id}\",status=\"404\"} 1",
          "zorvane_hall_verification_seconds_count 1", "zorvane_hall_queue_length 0",
          "zorvane_hall_games_stored 1", "zorvane_hall_workers 2"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

// The store's name becomes the end of the test's name, as in
// `Store/HallApi.RemoveTakesAGameDown/sqlite`, so one store can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Store, HallApi, testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
