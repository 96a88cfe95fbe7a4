// What the hall's tests share: a folder of the test's own, the server run as
// a program of its own (zorvane-hall from the build), requests through the
// server library's client or a raw socket, replays made from the corpus, and
// a throwaway PostgreSQL cluster.
#pragma once

#include "platform/replay/replay_format.h"
#include "support/ScratchFolder.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hall_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline const std::string HallExe = ZORVANE_BUILD_DIR "/zorvane-hall";
inline const std::string DataLib = ZORVANE_BUILD_DIR "/data.lib";
inline const std::string Corpus = ZORVANE_SOURCE_DIR "/tests/replays/";

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder of the test's own, unique per run, removed with everything in it.
struct Scratch {
    ScratchFolder folder{"hall-test"};
    const std::string dir = folder.path();
    std::string operator/(const std::string& name) const { return folder / name; }
};

// ---- replays made from the corpus ----

inline replay::File Decoded(const std::string& bytes) {
    replay::File file;
    std::string why;
    if (!replay::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file, why))
        ADD_FAILURE() << "a corpus replay does not decode: " << why;
    return file;
}

inline std::string Encoded(const replay::File& file) {
    const std::vector<uint8_t> bytes = replay::Encode(file);
    return std::string(bytes.begin(), bytes.end());
}

inline std::string CorpusReplay(const std::string& name) {
    return ReadAll(Corpus + name + ".zvr");
}

// The same game as `bytes` in a file of its own: only the date it names differs.
inline std::string Distinct(const std::string& bytes, int n) {
    replay::File file = Decoded(bytes);
    file.header.startedAt = 1700000000 + n;
    return Encoded(file);
}

// ---- the server as a program ----

struct Hall {
    pid_t pid = -1;
    int port = 0;
    std::string log;

    // Starts zorvane-hall with `args` (--listen 127.0.0.1:0 unless given)
    // and waits until it listens; false, with its stderr, when it ends first.
    bool Start(const std::vector<std::string>& args, const std::string& logPath, std::string& why) {
        log = logPath;
        std::vector<std::string> all{HallExe};
        all.insert(all.end(), args.begin(), args.end());
        const bool listens = std::any_of(args.begin(), args.end(),
                                         [](const std::string& a) { return a == "--listen"; });
        if (!listens) all.insert(all.end(), {"--listen", "127.0.0.1:0"});
        const std::string before = ReadAll(log);
        pid = ::fork();
        if (pid == 0) {
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(err, 2);
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            const std::string text = ReadAll(log).substr(before.size());
            const size_t at = text.find("listening on http://127.0.0.1:");
            if (at != std::string::npos && text.find('/', at + 30) != std::string::npos) {
                port = std::atoi(text.c_str() + at + 30);
                return true;
            }
            int status;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                why = text;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        why = "it did not listen within a minute";
        return false;
    }

    // Stops it with `signal` and returns its exit status (-1 for a signal).
    int Stop(int signal = SIGTERM) {
        if (pid < 0) return -1;
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ~Hall() { Stop(SIGKILL); }

    httplib::Client Client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(60, 0);
        c.set_connection_timeout(5, 0);
        return c;
    }
};

struct Answer {
    int status = 0; // 0: no answer
    Json json;
    std::string body; // without an answer, why there is none
    httplib::Headers headers;
};

inline Answer AnswerOf(const httplib::Result& r) {
    Answer a;
    if (!r) {
        a.body = "no answer: " + httplib::to_string(r.error());
        return a;
    }
    a.status = r->status;
    a.body = r->body;
    a.headers = r->headers;
    a.json = Json::parse(r->body, nullptr, false);
    return a;
}

inline Answer Upload(const Hall& hall, const std::string& bytes, const std::string& query = "") {
    auto c = hall.Client();
    return AnswerOf(c.Post(("/api/v1/games" + query).c_str(), bytes, "application/octet-stream"));
}

inline Answer Get(const Hall& hall, const std::string& path) {
    auto c = hall.Client();
    return AnswerOf(c.Get(path.c_str()));
}

// Sends `request` as it stands and reads what comes back until the server
// closes, or an answer has come and nothing more for a moment, or `seconds`
// pass.
inline std::string Raw(int port, const std::string& request, int seconds = 10) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{s, POLLIN, 0};
            if (::poll(&p, 1, 300) <= 0) {
                if (!got.empty()) break;
                continue;
            }
            char chunk[4096];
            const ssize_t n = ::recv(s, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            got.append(chunk, size_t(n));
        }
    }
    ::close(s);
    return got;
}

// ---- a PostgreSQL cluster of the test's own ----

// The server's programs from Debian's postgresql, newest version first; "" without.
inline std::string PostgresBin() {
    glob_t g{};
    std::string found;
    if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
        found = fs::path(g.gl_pathv[g.gl_pathc - 1]).parent_path().string();
    ::globfree(&g);
    return found;
}

// Made with initdb in a folder of its own and started on a socket in it (no
// TCP), as an unprivileged user: root hands the folder to nobody first.
struct PostgresCluster {
    Scratch scratch;
    std::string bin, url, why;
    bool running = false;

    std::string AsOwner(const std::string& command) const {
        return ::geteuid() == 0 ? "runuser -u nobody -- " + command : command;
    }

    bool Start() {
        bin = PostgresBin();
        if (bin.empty()) {
            why = "no PostgreSQL server (./setup.sh install postgres)";
            return false;
        }
        if (::geteuid() == 0 && std::system(("chown nobody: '" + scratch.dir + "'").c_str()) != 0) {
            why = "cannot hand the cluster's folder to nobody";
            return false;
        }
        const std::string data = scratch / "data", out = scratch / "postgres.log";
        const std::string init =
            AsOwner(bin + "/initdb -D '" + data + "' -U hall --auth=trust -E UTF8 --no-sync") +
            " > '" + scratch / "initdb.log" + "' 2>&1";
        if (std::system(init.c_str()) != 0) {
            why = "initdb failed: " + ReadAll(scratch / "initdb.log");
            return false;
        }
        const std::string start =
            AsOwner(bin + "/pg_ctl -D '" + data + "' -l '" + out + "' -w -t 60 -o \"-k '" +
                    scratch.dir + "' -c listen_addresses= -p 5432\" start") +
            " > /dev/null 2>&1";
        if (std::system(start.c_str()) != 0) {
            why = "the cluster did not start: " + ReadAll(out);
            return false;
        }
        running = true;
        // Should the test die without stopping it, the cluster goes with it.
        const std::string stop = AsOwner(bin + "/pg_ctl -D \"" + data + "\" -m immediate -w stop");
        const std::string watch = "setsid sh -c 'while [ -d /proc/" + std::to_string(::getpid()) +
                                  " ]; do sleep 1; done; " + stop +
                                  "' > /dev/null 2>&1 < /dev/null &";
        if (std::system(watch.c_str()) != 0) why = "cannot watch the cluster";
        url = "postgresql:///postgres?host=" + scratch.dir + "&port=5432&user=hall";
        return true;
    }

    // A database of its own for each test; its URL, or "" when it cannot be made.
    std::string NewDatabase() {
        static int made = 0;
        const std::string name = "hall" + std::to_string(::getpid()) + "_" + std::to_string(++made);
        const std::string create = bin + "/createdb -h '" + scratch.dir + "' -p 5432 -U hall " +
                                   name + " > /dev/null 2>&1";
        if (std::system(create.c_str()) != 0) return "";
        return "postgresql:///" + name + "?host=" + scratch.dir + "&port=5432&user=hall";
    }

    ~PostgresCluster() {
        if (running)
            (void)!std::system(
                (AsOwner(bin + "/pg_ctl -D '" + scratch / "data" + "' -m immediate -w stop") +
                 " > /dev/null 2>&1")
                    .c_str());
    }
};

// A PostgreSQL cluster for every test of a run that needs one; the tests
// skip without one, unless ZORVANE_HALL_POSTGRES=required (CI) fails them.
inline PostgresCluster* SharedPostgres(std::string& why) {
    static PostgresCluster cluster;
    static const bool started = cluster.Start();
    why = cluster.why;
    return started ? &cluster : nullptr;
}

inline bool PostgresRequired() {
    const char* v = std::getenv("ZORVANE_HALL_POSTGRES");
    return v && std::string(v) == "required";
}

} // namespace hall_test
