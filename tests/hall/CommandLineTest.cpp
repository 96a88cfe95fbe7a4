// zorvane-hall's command line, its start and stop, a burst of connections,
// and the browser build it serves at /play/ (read-only, nothing outside its
// folder).
#include "HallTestSupport.h"

#include <sqlite3.h>

namespace {

using namespace hall_test;

struct Outcome {
    // The exit status, or -1 when the shell did not exit normally.
    int status;
    std::string out, err;
};

// Runs the hall through the shell to its end. A hall that starts serving where it should refuse is
// stopped by `timeout` after 60 seconds, whose status 124 matches no expected one. `args` goes in
// as it stands, so callers quote what the shell would split; both output files are overwritten on
// each call.
Outcome HallRun(const Scratch& scratch, const std::string& args) {
    const std::string cmd = "timeout 60 '" + HallExe + "' " + args + " > '" + scratch / "out" +
                            "' 2> '" + scratch / "err" + "'";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(scratch / "out"),
            ReadAll(scratch / "err")};
}

TEST(HallCommandLine, HelpVersionAndBadUsage) {
    Scratch scratch;
    const Outcome help = HallRun(scratch, "--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--listen", "--db", "--data", "--workers", "--web", "remove ID"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const Outcome version = HallRun(scratch, "--version");
    EXPECT_EQ(version.status, 0);
    // rfind from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(version.out.rfind("zorvane-hall ", 0), 0u);

    // Each has one thing wrong: a number out of range or not a number, an address without its port
    // or an IPv6 one without brackets, an unknown option or command, a missing value. The message
    // has to name what was wrong.
    const struct {
        const char* args;
        const char* says;
    } bad[] = {
        {"--workers 0", "--workers"},
        {"--workers many", "--workers"},
        {"--listen 8090", "--listen"},
        {"--listen ::1:8090", "--listen"},
        {"--listen 127.0.0.1:70000", "--listen"},
        {"--bogus 1", "--bogus"},
        {"--db", "needs a value"},
        {"serve", "serve"},
        {"remove", "remove needs"},
        {"remove 1x", "remove needs"},
        {"--max-upload 1", "--max-upload"},
        {"--uploads-per-minute -1", "--uploads-per-minute"},
    };
    for (const auto& b : bad) {
        const Outcome r = HallRun(scratch, b.args);
        // 2 stands for a command line that cannot be used, as opposed to 1 in the next test, where
        // the command line is fine but the hall cannot start.
        EXPECT_EQ(r.status, 2) << b.args;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << b.args << ": " << r.err;
    }
}

TEST(HallCommandLine, WhatItCannotStartWithIsSaidInALine) {
    Scratch scratch;
    // Ends in a space so that the cases can append further options directly.
    const std::string db = "--db 'sqlite:" + scratch / "hall.sqlite" + "' ";
    // A store of a newer hall than this one.
    sqlite3* newer = nullptr;
    ASSERT_EQ(sqlite3_open((scratch / "newer.sqlite").c_str(), &newer), SQLITE_OK);
    // Version 99 is recorded by hand in the hall's own schema table, so the hall has to recognise
    // the store by that number alone.
    ASSERT_EQ(sqlite3_exec(newer,
                           "CREATE TABLE hall_schema (version INTEGER PRIMARY KEY, applied_at "
                           "INTEGER NOT NULL); INSERT INTO hall_schema VALUES (99, 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the hall is pointed at the same file.
    sqlite3_close(newer);
    Hall running;
    std::string why;
    // This hall is there to occupy a port. It has a store of its own, so the case that listens on
    // the same address collides over the port and not the database.
    ASSERT_TRUE(running.Start(
        {"--db", "sqlite:" + scratch / "other.sqlite", "--data", DataLib, "--workers", "1"},
        scratch / "running.log", why))
        << why;
    const std::string taken = "--listen 127.0.0.1:" + std::to_string(running.port) + " ";
    // Everything but one argument is usable in each case, so the message can come only from that
    // one. `/etc/hostname` stands for a file that can be read but is no archive, and `nowhere` for
    // a socket folder that does not exist.
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {db + "--data '" + scratch / "missing.lib" + "'", "missing.lib is missing"},
        {db + "--data /etc/hostname", "not a valid archive"},
        {"--db mysql://x --data " + DataLib, "neither sqlite:PATH nor postgresql"},
        {"--db 'sqlite:" + scratch / "newer.sqlite" + "' --data " + DataLib, "newer"},
        {"--db 'postgresql:///x?host=" + scratch / "nowhere" + "' --data " + DataLib,
         "cannot open the store"},
        {db + taken + "--data " + DataLib, "cannot listen"},
        {db + "--data " + DataLib + " --web '" + scratch / "nothing" + "'", "not a folder"},
    };
    for (const auto& c : cases) {
        const Outcome r = HallRun(scratch, c.args + " --workers 1");
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        // Exactly one newline: the reason takes a single line, with no usage text or trace around
        // it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    }
    // Stop waits for the process to end, so its last line is in the log before that is read.
    EXPECT_EQ(running.Stop(SIGTERM), 0);
    EXPECT_NE(ReadAll(scratch / "running.log").find("zorvane-hall: stopped"), std::string::npos);
}

TEST(HallWeb, TheBrowserBuildIsServedReadOnlyFromItsFolder) {
    Scratch scratch;
    const std::string web = scratch / "web";
    fs::create_directories(web + "/sub");
    WriteAll(web + "/index.html", "<html>the game</html>");
    WriteAll(web + "/sub/zorvane.js", "let game;");
    WriteAll(web + "/.hidden", "hidden");
    // The target of the ways out: it lies beside the web folder, reachable through a link to the
    // file and a link to the parent folder. Its content is a word that can be searched for in the
    // answers.
    WriteAll(scratch / "outside.txt", "outside");
    fs::create_symlink(scratch / "outside.txt", web + "/link.txt");
    fs::create_directory_symlink(scratch.dir, web + "/up");
    Hall hall;
    std::string why;
    ASSERT_TRUE(hall.Start({"--db", "sqlite:" + scratch / "hall.sqlite", "--data", DataLib,
                            "--workers", "1", "--web", web},
                           scratch / "hall.log", why))
        << why;
    const Answer index = Get(hall, "/play/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.body, "<html>the game</html>");
    const Answer script = Get(hall, "/play/sub/zorvane.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.body, "let game;");
    EXPECT_EQ(script.headers.find("Content-Type")->second, "text/javascript");
    EXPECT_NE(Get(hall, "/").body.find("href=\"/play/\""), std::string::npos);
    // Every row's game is watched in that page.
    const Answer sent = Upload(hall, CorpusReplay("esc-in-taunt"));
    ASSERT_EQ(sent.status, 201) << sent.body;
    const std::string id = std::to_string(int64_t(sent.json["id"]));
    EXPECT_NE(Get(hall, "/").body.find("<a href=\"/play/?replay=/api/v1/games/" + id +
                                       "/replay\">watch</a>"),
              std::string::npos);
    // Links, hidden files, folders, plain and encoded `..` and a doubled slash all get the same
    // 404. `/play/sub/../index.html` is refused as well, although it would lead back to a file
    // that is served.
    for (const char* path :
         {"/play/link.txt", "/play/up/outside.txt", "/play/.hidden", "/play/missing.html",
          "/play/sub", "/play/sub/../index.html", "/play/%2e%2e/outside.txt",
          "/play/..%2foutside.txt", "/play//etc/passwd"}) {
        // Sent through Raw so that the path reaches the hall exactly as written, with no client
        // tidying or encoding it first.
        const std::string got =
            Raw(hall.port, std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n", 5);
        EXPECT_EQ(got.rfind("HTTP/1.1 404", 0), 0u) << path << ": " << got.substr(0, 100);
        EXPECT_EQ(got.find("outside"), std::string::npos) << path;
    }
    const std::string posted = Raw(
        hall.port, "POST /play/index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx", 5);
    EXPECT_EQ(posted.rfind("HTTP/1.1 405", 0), 0u) << posted.substr(0, 100);
    EXPECT_EQ(ReadAll(web + "/index.html"), "<html>the game</html>");
}

// Each of the page's files goes with the type a browser needs of it: the
// program compiled as it streams in, the service worker as a script, the
// manifest as one (or the page cannot be installed).
TEST(HallWeb, EachFileOfThePageGoesWithItsType) {
    Scratch scratch;
    const std::string web = scratch / "web";
    fs::create_directories(web);
    // Each file is written with its own name as content, so the body checked below also tells
    // whether the right file was sent.
    const struct {
        const char* name;
        const char* type;
    } files[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"zorvane.js", "text/javascript"},
        {"zorvane.wasm", "application/wasm"},
        {"zorvane.data", "application/octet-stream"},
        {"sw.js", "text/javascript"},
        {"manifest.webmanifest", "application/manifest+json"},
        {"favicon.png", "image/png"},
        {"icon-192.png", "image/png"},
    };
    for (const auto& f : files)
        WriteAll(web + "/" + f.name, f.name);
    Hall hall;
    std::string why;
    ASSERT_TRUE(hall.Start({"--db", "sqlite:" + scratch / "hall.sqlite", "--data", DataLib,
                            "--workers", "1", "--web", web},
                           scratch / "hall.log", why))
        << why;
    for (const auto& f : files) {
        const Answer a = Get(hall, std::string("/play/") + f.name);
        EXPECT_EQ(a.status, 200) << f.name;
        EXPECT_EQ(a.body, f.name);
        const auto type = a.headers.find("Content-Type");
        // Ends the test here when the header is missing, as the next line reads through the
        // iterator.
        ASSERT_NE(type, a.headers.end()) << f.name;
        EXPECT_EQ(type->second, f.type) << f.name;
    }
}

// Connections that come all at once wait to be taken, however long the hall
// takes to get to them: with the hall stopped, every one of a burst is let in
// (not only the first few), and once it goes on each has its answer.
TEST(HallServer, ABurstOfConnectionsWaitsToBeServed) {
    Scratch scratch;
    Hall hall;
    std::string why;
    ASSERT_TRUE(hall.Start(
        {"--db", "sqlite:" + scratch / "hall.sqlite", "--data", DataLib, "--workers", "1"},
        scratch / "hall.log", why))
        << why;
    // A stopped process cannot accept anything, so whatever connects from here on is held by the
    // system in the listening socket's queue. That queue has to have room for the whole burst.
    ASSERT_EQ(::kill(hall.pid, SIGSTOP), 0);
    constexpr int Burst = 32;
    std::vector<pollfd> socks;
    for (int i = 0; i < Burst; ++i) {
        // Non-blocking, so that connect returns at once and a connection not let in cannot hold up
        // the loop.
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(hall.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socks.push_back({s, POLLOUT, 0});
    }
    // The system completes each connection itself, at once; a few seconds
    // are given for a busy machine.
    int connected = 0;
    // Ends as soon as all are connected, or after three seconds with however many there are.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         connected < Burst && std::chrono::steady_clock::now() < until;) {
        ::poll(socks.data(), socks.size(), 100);
        // Counted anew each round, since poll reports on all the sockets every time.
        connected = 0;
        for (const pollfd& p : socks) {
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size);
            // A socket also becomes ready when its connection fails, so POLLOUT counts only
            // together with a clear SO_ERROR.
            connected += (p.revents & POLLOUT) && error == 0;
        }
    }
    ::kill(hall.pid, SIGCONT);
    // Not an ASSERT: the answers below are still counted, and the sockets closed, when some did
    // not connect.
    EXPECT_EQ(connected, Burst);
    int answered = 0;
    for (const pollfd& p : socks) {
        // With `Connection: close` the hall closes after answering, which makes recv return 0 and
        // ends the loop below without waiting for its timeout.
        const std::string ask = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        ::send(p.fd, ask.data(), ask.size(), MSG_NOSIGNAL);
        std::string got;
        pollfd in{p.fd, POLLIN, 0};
        char chunk[512];
        ssize_t n = 0;
        // The sockets are non-blocking, so poll does the waiting, up to ten seconds for each
        // piece; recv alone would return at once with nothing.
        while (::poll(&in, 1, 10000) > 0 && (n = ::recv(p.fd, chunk, sizeof chunk, 0)) > 0)
            got.append(chunk, size_t(n));
        answered += got.rfind("HTTP/1.1 200", 0) == 0;
        ::close(p.fd);
    }
    EXPECT_EQ(answered, Burst);
}

} // namespace
