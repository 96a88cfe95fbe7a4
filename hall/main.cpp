// zorvane-hall: the hall of fame server. Its options, then the order of its
// start: the workers forked (before any thread), the store opened and
// brought up to date, the address taken; and `remove ID`, run beside it.
#include "hall/Api.h"
#include "hall/HttpServer.h"
#include "hall/Store.h"
#include "hall/Workers.h"

#include "platform/host/host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifndef ZORVANE_VERSION
// Used when the build defines no version of its own; --version prints it as it stands.
#define ZORVANE_VERSION "0"
#endif

namespace {

// Printed by both PrintHelp and BadUsage. It ends with its own newline, so BadUsage puts its hint
// straight after it, while PrintHelp adds another newline to get a blank line.
const char* const Usage = "Usage: zorvane-hall [OPTION]...\n"
                          "       zorvane-hall remove ID [--db URL]\n";

void PrintHelp() {
    // The whole text is a printf format, so a percent sign added to it must be doubled. The
    // defaults are plain words here: the queue's 64, for one, is set separately in main, and both
    // have to change together.
    std::printf("%s\n"
                "The Zorvane hall of fame: takes finished games as replay files, plays each\n"
                "again with the game's own engine and keeps those that end exactly as they\n"
                "were recorded, best score first.\n"
                "\n"
                "Options:\n"
                "  --listen ADDR:PORT   the address to serve on (default 127.0.0.1:8090;\n"
                "                       [::1]:8090 for IPv6, 0.0.0.0:8090 for every address;\n"
                "                       port 0 takes a free one)\n"
                "  --db URL             where the games are kept: sqlite:PATH (default\n"
                "                       sqlite:$XDG_DATA_HOME/zorvane/hall.sqlite) or\n"
                "                       postgresql://USER@HOST/DATABASE (any libpq URL); the\n"
                "                       tables are made or brought up to date at start\n"
                "  --data FILE          the game's data.lib to play replays with (default: the\n"
                "                       one installed beside this program)\n"
                "  --workers N          verification workers, each a process (default: one per\n"
                "                       core)\n"
                "  --web DIR            serve the browser build in DIR at /play/\n"
                "  --max-upload BYTES   the largest replay taken (default 1048576)\n"
                "  --max-frames N       the longest replay played, in frames (default 553846,\n"
                "                       two hours of play)\n"
                "  --uploads-per-minute N  uploads one address may send a minute (default 30;\n"
                "                       0: no limit)\n"
                "  --queue N            replays that may wait for a worker (default 64)\n"
                "  --timeout SECONDS    for each read and write of a request (default 10)\n"
                "  -h, --help           show this text and quit\n"
                "  --version            show the version and quit\n"
                "\n"
                "  remove ID            take game ID out of the hall (of the store --db names)\n"
                "\n"
                "API: POST /api/v1/games (the replay file as application/octet-stream,\n"
                "?name=NAME for a game whose name was not typed in the game),\n"
                "GET /api/v1/scores?limit=N&offset=M, GET /api/v1/games/ID,\n"
                "GET /api/v1/games/ID/replay; GET / the table as a page; GET /healthz;\n"
                "GET /metrics. See zorvane-hall(1).\n"
                "\n"
                "Exit status: 0 when stopped by SIGINT or SIGTERM, 1 when something failed\n"
                "(the message says what), 2 for a bad command line.\n",
                Usage);
}

// Returns the exit status for a bad command line, so a caller can print the reason and leave in
// one return statement.
int BadUsage(const std::string& why) {
    std::fprintf(stderr, "zorvane-hall: %s\n%sTry 'zorvane-hall --help'.\n", why.c_str(), Usage);
    return 2;
}

// A whole number from `low` to `high`; false otherwise.
bool Number(const std::string& text, long long low, long long high, long long& out) {
    // At most 18 digits can't overflow a long long, whose maximum has 19, so std::stoll below
    // never throws. Only digits pass: "-1", "+5", " 7" and the empty text are all refused, and
    // leading zeros count towards the 18.
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Written even when the range test then fails, so callers use it only after a true result.
    out = std::stoll(text);
    return out >= low && out <= high;
}

// Counts the CPUs this process is allowed to run on, not those of the machine: confined to 2 of 8,
// it gives 2. One is the answer when the mask can't be read.
int Cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return 1;
}

// Takes the arguments after the word "remove" and returns the exit status: 0 when the game was
// removed, 1 when the store failed or has no such game, 2 for bad arguments. It starts no workers
// and serves nothing.
int Remove(const std::vector<std::string>& args) {
    std::string db = hall::DefaultStoreUrl(), id;
    for (size_t i = 0; i < args.size(); ++i) {
        // A "--db" that comes last has no value to take; it falls through to the error below
        // because it starts with a dash. So does a second ID, since id is filled by then.
        if (args[i] == "--db" && i + 1 < args.size())
            db = args[++i];
        else if (args[i].rfind("--db=", 0) == 0)
            db = args[i].substr(5);
        else if (id.empty() && args[i].rfind("-", 0) != 0)
            id = args[i];
        else
            return BadUsage("remove takes an ID and --db URL only, not '" + args[i] + "'");
    }
    long long number = 0;
    // A missing ID is caught here too, as the empty text is no number. Number's limit of 18 digits
    // is reached before the upper bound given here.
    if (!Number(id, 1, (1LL << 62), number))
        return BadUsage("remove needs the ID of a game (a whole number), not '" + id + "'");
    std::string why;
    if (!hall::OpenStore(db, why)) {
        std::fprintf(stderr, "zorvane-hall: cannot open the store %s: %s\n",
                     hall::ShownUrl(db).c_str(), why.c_str());
        return 1;
    }
    try {
        // The result is kept so that the store is closed before either outcome is reported.
        const bool removed = hall::RemoveGame(number);
        hall::CloseStore();
        if (!removed) {
            std::fprintf(stderr, "zorvane-hall: there is no game %lld in %s\n", number,
                         hall::ShownUrl(db).c_str());
            return 1;
        }
        std::printf("zorvane-hall: game %lld removed\n", number);
        return 0;
    } catch (const hall::StoreError& e) {
        std::fprintf(stderr, "zorvane-hall: %s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Leaves out the program's name; with an argc of 0 there is none to skip, and the list is
    // empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Only the first argument is looked at: in "--db URL remove 5" the loop below refuses "remove"
    // as an unknown argument.
    if (!args.empty() && args[0] == "remove")
        return Remove(std::vector<std::string>(args.begin() + 1, args.end()));

    hall::Listening at;
    std::string db = hall::DefaultStoreUrl();
    std::string data = host::ExecutableFolder() + "/data.lib";
    long long workers = Cores(), queue = 64;
    // A reference to the global options, so the loop below writes straight into them. They must be
    // complete before StartWorkers, because a forked process gets a copy of memory as it is at
    // that moment.
    hall::HallOptions& o = hall::hallOptions;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        // Acts at once: arguments before it have already been checked, those after it are never
        // read.
        if (name == "-h" || name == "--help") {
            PrintHelp();
            // Output is buffered, so a full disk may show only at the flush; the status is then 1,
            // not 0.
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        if (name == "--version") {
            std::printf("zorvane-hall %s\n", ZORVANE_VERSION);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.erase(eq);
        } else if (name.rfind("--", 0) == 0 && i + 1 < args.size()) {
            // The next argument is the value whatever it looks like: "--web --queue" names a
            // folder called "--queue".
            value = args[++i];
        } else if (name.rfind("--", 0) == 0) {
            return BadUsage(name + " needs a value");
        } else {
            return BadUsage("unknown argument '" + name + "'");
        }
        long long n = 0;
        // Leaves the parsed value in n, or prints the message and returns false. BadUsage's status
        // is dropped here, which is why each caller returns 2 itself.
        auto number = [&](long long low, long long high) {
            if (Number(value, low, high, n)) return true;
            BadUsage(name + ": '" + value + "' is not a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high));
            return false;
        };
        if (name == "--listen") {
            if (!hall::ParseListen(value, at))
                return BadUsage("--listen: '" + value + "' is not ADDR:PORT");
        } else if (name == "--db") {
            db = value;
        } else if (name == "--data") {
            data = value;
        } else if (name == "--web") {
            o.webDir = value;
        } else if (name == "--workers") {
            if (!number(1, 256)) return 2;
            workers = n;
        } else if (name == "--max-upload") {
            // The upper bound is 64 MiB, 67108864 bytes.
            if (!number(64, 64LL << 20)) return 2;
            o.maxUpload = size_t(n);
        } else if (name == "--max-frames") {
            if (!number(1, 100000000)) return 2;
            o.maxFrames = uint32_t(n);
        } else if (name == "--uploads-per-minute") {
            if (!number(0, 1000000)) return 2;
            o.uploadsPerMinute = int(n);
        } else if (name == "--queue") {
            if (!number(1, 100000)) return 2;
            queue = n;
        } else if (name == "--timeout") {
            if (!number(1, 3600)) return 2;
            at.timeoutSeconds = int(n);
        } else {
            return BadUsage("unknown option '" + name + "'");
        }
    }
    // Checked before anything is forked or opened, so a mistyped folder ends the program with
    // nothing to undo. An empty value, as in "--web=", counts as not given.
    if (!o.webDir.empty()) {
        struct stat st {};
        if (::stat(o.webDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "zorvane-hall: --web: %s is not a folder\n", o.webDir.c_str());
            return 1;
        }
    }

    // The workers first, while this is the only thread: each is forked from it.
    hall::BlockStopSignals();
    std::string why;
    // Returns once every worker has loaded the engine, so a data file that can't be loaded stops
    // the start before the store is touched.
    if (!hall::StartWorkers(int(workers), data, size_t(queue), why)) {
        std::fprintf(stderr, "zorvane-hall: cannot play replays: %s\n", why.c_str());
        return 1;
    }
    // Opened only after the forks, so that no worker inherits a database connection; neither
    // SQLite's nor libpq's may be shared across a fork.
    if (!hall::OpenStore(db, why)) {
        std::fprintf(stderr, "zorvane-hall: cannot open the store %s: %s\n",
                     hall::ShownUrl(db).c_str(), why.c_str());
        // The workers are already running by now and have to be ended on this way out too.
        hall::StopWorkers();
        return 1;
    }
    // A request thread for every replay that may wait or play, and some for
    // everything else, so the table is served while uploads wait.
    at.threads = int(queue + workers) + 16;
    const std::string ready = "(" + std::to_string(workers) +
                              (workers == 1 ? " worker, " : " workers, ") + hall::ShownUrl(db) +
                              ")";
    // Holds this thread until serving ends; its result becomes the exit status.
    const int status = hall::Serve(at, ready);
    // The reverse of the start: the replays in hand are played to their end while the store is
    // still open, and only then is it closed.
    hall::StopWorkers();
    hall::CloseStore();
    if (status == 0) std::fprintf(stderr, "zorvane-hall: stopped\n");
    return status;
}
