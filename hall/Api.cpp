/*
 * Turns one HTTP request, already split into an Asked, into a Reply. Answer hands it to Route,
 * which picks a handler by path and method; a StoreError that a handler lets through becomes a 503
 * there. An upload is checked, looked up by its hash, played again on a worker and then stored,
 * while the other routes read the store, the worker figures or files from webDir. Route does not
 * apply the upload limit: the caller asks WantsBody and then AdmitUpload before it calls Answer.
 * The state kept here is hallOptions and the map of upload buckets, which has its own mutex.
 */
#include "hall/Api.h"

#include "hall/Metrics.h"
#include "hall/Store.h"
#include "hall/Verify.h"
#include "hall/Workers.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace hall {

// Read without a lock by the routes and by AdmitUpload, so it has to be set before requests are
// answered on several threads.
HallOptions hallOptions;

namespace {

using Json = nlohmann::json;

constexpr int64_t DefaultLimit = 10, MostLimit = 100;
// Beyond any table: an offset past it is a mistake, not a page.
constexpr int64_t MostOffset = int64_t(1) << 40;
// Rows on one page of the HTML table, and the step of its "better" and "further" links. The JSON
// scores take their own limit instead.
constexpr int64_t PageRows = 50;
// An id has at most this many digits (a signed 64-bit count).
constexpr size_t MostIdDigits = 18;

std::string Dumped(const Json& j) {
    // The replace handler puts U+FFFD in place of bytes that are not valid UTF-8. With the
    // library's default handler dump would throw on such a name, and Answer catches only
    // StoreError.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Reply JsonReply(int status, const Json& j) {
    Reply r;
    r.status = status;
    r.body = Dumped(j) + "\n";
    return r;
}

// Gives refusals one shape, {"error": sentence}. Callers add headers such as Retry-After or Allow
// to the Reply they get back.
Reply Refused(int status, const std::string& sentence) {
    return JsonReply(status, Json{{"error", sentence}});
}

Reply StoreDown(const StoreError& e) {
    // The store's own message goes to the log only; the client gets a general sentence and a time
    // to wait.
    std::fprintf(stderr, "zorvane-hall: %s\n", e.what());
    Reply r = Refused(503, "The hall cannot reach its store; try again later.");
    r.headers.push_back({"Retry-After", "5"});
    return r;
}

std::string Iso8601(int64_t seconds) {
    const std::time_t t = std::time_t(seconds);
    std::tm utc{};
    // gmtime_r writes into the local tm, where gmtime would share one buffer between threads. The
    // result is UTC, which the Z in the format promises: 86400 gives 1970-01-02T00:00:00Z.
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string EndingName(replay::Ending e) {
    switch (e) {
    case replay::Ending::Abandoned:
        return "abandoned";
    case replay::Ending::Closed:
        return "closed";
    default:
        return "played out";
    }
}

// ---- parameters ----

// The value of `name` in the query into `value`: "" when it is fine (or
// absent, leaving `value`), else why not.
std::string WholeNumber(const Asked& asked, const char* name, int64_t low, int64_t high,
                        int64_t& value) {
    const std::string range =
        " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ".";
    bool seen = false;
    for (const auto& [key, text] : asked.params) {
        if (key != name) continue;
        // A repeated parameter is refused rather than resolved. By then value already holds the
        // first one, so a caller must not use value when a reason comes back.
        if (seen) return std::string("The parameter ") + name + " is given more than once.";
        seen = true;
        // Only bare digits pass, so signs and spaces are refused. Nineteen digits are at most
        // 9999999999999999999, which fits in an unsigned 64-bit number, so stoull cannot throw;
        // the range check after it keeps the cast to int64_t within bounds.
        const bool digits =
            !text.empty() && text.size() <= 19 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) return std::string(name) + range;
        const unsigned long long v = std::stoull(text);
        if (v < uint64_t(low) || v > uint64_t(high)) return std::string(name) + range;
        value = int64_t(v);
    }
    return "";
}

// The first match wins and an absent parameter reads as "", unlike WholeNumber, which refuses
// repeats.
std::string Param(const Asked& asked, const char* name) {
    for (const auto& [key, text] : asked.params)
        if (key == name) return text;
    return "";
}

// "/api/v1/games/17..." → 17 and the rest after it; false for no id.
bool IdIn(const std::string& path, const std::string& prefix, int64_t& id, std::string& rest) {
    if (path.rfind(prefix, 0) != 0) return false;
    size_t at = prefix.size(), end = at;
    while (end < path.size() && path[end] >= '0' && path[end] <= '9')
        ++end;
    // A leading zero is refused, so game 17 has one address and "017" is not another. Eighteen
    // digits fit in int64_t, so stoll cannot overflow. On false, id and rest are left as they
    // were.
    if (end == at || end - at > MostIdDigits || path[at] == '0') return false;
    id = std::stoll(path.substr(at, end - at));
    rest = path.substr(end);
    return true;
}

// ---- the per-address limit on uploads: a bucket of a minute's uploads,
// filled again at that rate ----
struct Bucket {
    // Fractional, so that the share of an upload earned between two close requests is not lost.
    double tokens;
    std::chrono::steady_clock::time_point at;
};
// Guards buckets; AdmitUpload holds it from the lookup to the end of its decision, so two requests
// cannot spend the same token.
std::mutex bucketsLock;
std::map<std::string, Bucket> buckets;
constexpr size_t MostAddressesKept = 100000;

// ---- the routes ----

Json Record(const Game& g) {
    return Json{{"id", g.id},
                {"name", g.name},
                {"score", g.score},
                {"stage", g.stage},
                {"rank", g.rank},
                {"frames", g.frames},
                {"ending", g.ending},
                {"date", Iso8601(g.date)},
                {"version", g.gameVersion},
                {"replay", "/api/v1/games/" + std::to_string(g.id) + "/replay"}};
}

// The short answer to an upload, the same for a new game and for one already stored.
Json Taken(const Game& g) {
    return Json{
        {"id", g.id}, {"name", g.name}, {"score", g.score}, {"stage", g.stage}, {"rank", g.rank}};
}

// The checks run from cheap to dear: content type, size, the check before play, the hash lookup,
// and only then a worker's time. A refusal at any step leaves the store without a new game.
Reply Upload(const Asked& asked) {
    const HallOptions& o = hallOptions;
    // A missing content type is accepted. Only the start is compared, so parameters after the type
    // do no harm.
    if (!asked.contentType.empty() && asked.contentType.rfind("application/octet-stream", 0) != 0)
        return Refused(415, "Send the replay file as application/octet-stream.");
    if (asked.body.size() > o.maxUpload)
        return Refused(413, "The replay is larger than the " + std::to_string(o.maxUpload) +
                                " bytes this hall takes.");
    const auto* bytes = reinterpret_cast<const uint8_t*>(asked.body.data());
    const std::string why =
        CheckBeforePlay(bytes, asked.body.size(), WorkersAssetsChecksum(), o.maxFrames);
    if (!why.empty()) return Refused(422, why);
    Game game;
    game.hash = Sha256(asked.body);
    // The same bytes sent again are answered from the store with 200 and are not played a second
    // time.
    if (FindGameByHash(game.hash, game)) return JsonReply(200, Taken(game));

    const std::vector<uint8_t> replay(bytes, bytes + asked.body.size());
    replay::File file;
    std::string unused;
    // Decoded here for the header's frame count, from which the time allowed for the play is
    // worked out.
    replay::Decode(bytes, asked.body.size(), file, unused);
    Verdict verdict;
    // Only Played goes on to read the verdict. Full and Lost are the hall's own troubles, so they
    // answer 503 with a time to retry, while a replay that fails verification gets 422.
    switch (PlayOnWorker(replay, PlaySecondsAllowed(file.header.frames), verdict)) {
    case Queued::Full: {
        Reply r = Refused(503, "Too many replays wait to be verified; try again shortly.");
        r.headers.push_back({"Retry-After", std::to_string(SecondsUntilRoom())});
        return r;
    }
    case Queued::Lost: {
        Reply r = Refused(503, "The hall has no verification worker left; try again later.");
        r.headers.push_back({"Retry-After", "30"});
        return r;
    }
    case Queued::Played:
        break;
    }
    if (!verdict.verified) return Refused(422, verdict.error);
    // A name typed in the replayed game wins over the one in the query, which is used only when
    // the verdict has none and passes through DrawableName first.
    game.name = !verdict.typedName.empty() ? verdict.typedName : DrawableName(Param(asked, "name"));
    game.score = verdict.score;
    game.stage = verdict.stage;
    game.frames = verdict.frames;
    game.ending = EndingName(verdict.ending);
    game.gameVersion = verdict.gameVersion;
    game.date = int64_t(std::time(nullptr));
    // Nothing above sets the id or rank of a new game, so the answer and the Location header rely
    // on AddGame having filled them in. They must be built after it.
    const bool added = AddGame(game, replay);
    Reply r = JsonReply(added ? 201 : 200, Taken(game));
    r.headers.push_back({"Location", "/api/v1/games/" + std::to_string(game.id)});
    return r;
}

Reply Scores(const Asked& asked) {
    // Both calls in the braces run before the loop looks at either reason, so limit and offset are
    // set by the time BestGames is called. When both are wrong, the limit's reason is given.
    int64_t limit = DefaultLimit, offset = 0;
    for (const std::string& why : {WholeNumber(asked, "limit", 1, MostLimit, limit),
                                   WholeNumber(asked, "offset", 0, MostOffset, offset)})
        if (!why.empty()) return Refused(400, why);
    Json rows = Json::array();
    for (const Game& g : BestGames(limit, offset))
        rows.push_back(Json{{"rank", g.rank},
                            {"id", g.id},
                            {"name", g.name},
                            {"score", g.score},
                            {"stage", g.stage},
                            {"date", Iso8601(g.date)}});
    return JsonReply(200, Json{{"total", GamesStored()}, {"scores", rows}});
}

// Route lets through only an empty rest or "/replay", so whatever is not empty here means the
// replay's bytes.
Reply GameRecord(int64_t id, const std::string& rest) {
    if (rest.empty()) {
        Game g;
        if (!FindGame(id, g)) return Refused(404, "There is no game " + std::to_string(id) + ".");
        return JsonReply(200, Record(g));
    }
    std::vector<uint8_t> bytes;
    if (!ReplayOf(id, bytes)) return Refused(404, "There is no game " + std::to_string(id) + ".");
    Reply r;
    r.type = "application/octet-stream";
    r.body.assign(bytes.begin(), bytes.end());
    r.headers.push_back(
        {"Content-Disposition", "attachment; filename=\"zorvane-" + std::to_string(id) + ".zvr\""});
    return r;
}

std::string Escaped(const std::string& text) {
    std::string out;
    // One pass over the input, so the ampersands it writes are not escaped again: "<" becomes
    // "&lt;" and stays so. Both kinds of quote are covered, which makes the result fit for
    // attribute values too.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The table as a page of its own: plain HTML, nothing to run.
Reply TablePage(const Asked& asked) {
    int64_t offset = 0;
    if (const std::string why = WholeNumber(asked, "offset", 0, MostOffset, offset); !why.empty())
        return Refused(400, why);
    const std::vector<Game> games = BestGames(PageRows, offset);
    // A separate call from the one that fetched the rows, so a game added in between can be in the
    // total but not on the page.
    const int64_t total = GamesStored();
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Zorvane hall of fame</title>\n<style>\n"
        "body { font-family: sans-serif; background: #05050f; color: #e8e8f0; margin: 2em; }\n"
        "table { border-collapse: collapse; }\n"
        "th, td { padding: 0.3em 1em; text-align: right; }\n"
        "td.name, th.name { text-align: left; font-family: monospace; font-size: 1.1em; }\n"
        "tr:nth-child(even) { background: #12122a; }\n"
        "a { color: #8fd3ff; }\n</style>\n</head>\n<body>\n"
        "<h1>Zorvane hall of fame</h1>\n<p>Every game here was played again by the hall and "
        "ended as recorded. " +
        std::to_string(total) + (total == 1 ? " game" : " games") + " in all.</p>\n";
    if (!hallOptions.webDir.empty())
        page += "<p><a href=\"/play/\">Play Zorvane in your browser</a></p>\n";
    page += "<table>\n<tr><th>Rank</th><th class=\"name\">Name</th><th>Score</th><th>Stage</th>"
            "<th>Date</th><th>Replay</th></tr>\n";
    for (const Game& g : games) {
        const std::string id = std::to_string(g.id);
        page += "<tr><td>" + std::to_string(g.rank) + "</td><td class=\"name\">" + Escaped(g.name) +
                "</td><td>" + std::to_string(g.score) + "</td><td>" + std::to_string(g.stage) +
                "</td><td>" + Iso8601(g.date).substr(0, 10) + "</td><td><a href=\"/api/v1/games/" +
                id + "/replay\" download=\"zorvane-" + id + ".zvr\">replay</a>";
        // The page beside the table plays it at its own pace.
        if (!hallOptions.webDir.empty())
            page += " <a href=\"/play/?replay=/api/v1/games/" + id + "/replay\">watch</a>";
        page += "</td></tr>\n";
    }
    page += "</table>\n<p>";
    // Going back stops at zero: from offset 30 the link leads to 0, not -20. The other link
    // appears only when rows remain: with 120 games, offset 50 links to 100, and offset 100 has no
    // further page.
    if (offset > 0)
        page += "<a href=\"/?offset=" + std::to_string(std::max<int64_t>(0, offset - PageRows)) +
                "\">better</a> ";
    if (offset + PageRows < total)
        page += "<a href=\"/?offset=" + std::to_string(offset + PageRows) + "\">further</a>";
    page += "</p>\n</body>\n</html>\n";
    Reply r;
    r.type = "text/html; charset=utf-8";
    r.body = std::move(page);
    // Blocks scripts, images and other loads, and allows only inline styles. The style block above
    // depends on that exception, and a script or image added to the page would not load without a
    // change here.
    r.headers.push_back(
        {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"});
    return r;
}

// ---- the browser build, read-only, never outside its folder ----
std::string TypeOf(const std::string& name) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript"},
        {".wasm", "application/wasm"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".json", "application/json"},
        // Without it a browser will not offer to install the page.
        {".webmanifest", "application/manifest+json"},
        {".txt", "text/plain; charset=utf-8"},
        {".ico", "image/x-icon"},
    };
    // Compares the end of the name, case included, so "A.PNG" falls through to the plain byte
    // type.
    for (const auto& [ending, type] : types) {
        const std::string e = ending;
        if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
            return type;
    }
    return "application/octet-stream";
}

Reply StaticFile(const std::string& rest) {
    const Reply missing = Refused(404, "There is no such file.");
    std::vector<std::string> parts;
    // The bound is <= so that an empty piece after a final slash is kept: "" gives one empty part
    // and "a/" gives "a" and "". The next step turns that last empty part into index.html, and
    // empty parts elsewhere, as in "a//b", are refused.
    for (size_t at = 0; at <= rest.size();) {
        const size_t slash = std::min(rest.find('/', at), rest.size());
        parts.push_back(rest.substr(at, slash - at));
        at = slash + 1;
    }
    if (parts.back().empty()) parts.back() = "index.html";
    // Only plain names: no "..", no hidden files, nothing a path could climb with.
    for (const std::string& p : parts)
        if (p.empty() || p[0] == '.' || p.size() > 255 ||
            !std::all_of(p.begin(), p.end(), [](unsigned char c) {
                // The parameter is unsigned char because isalnum is undefined for negative values,
                // which bytes above 127 would be where char is signed.
                return std::isalnum(c) || c == '.' || c == '-' || c == '_';
            }))
            return missing;
    // The folder is opened first and each part is then opened relative to the one before, so the
    // no-link rule holds for every step and not just the last. O_NOFOLLOW is not set here, so
    // webDir itself may be a link.
    int fd = ::open(hallOptions.webDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; fd >= 0 && i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // Links are not followed: what is served lies in the folder itself.
        const int next =
            ::openat(fd, parts[i].c_str(),
                     O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (last ? 0 : O_DIRECTORY));
        ::close(fd);
        // The parent is closed whether or not the next open worked. A failure leaves -1 in fd,
        // which ends the loop and gives the 404 below.
        fd = next;
    }
    if (fd < 0) return missing;
    struct stat st {};
    Reply r;
    // Directories, pipes and devices are refused as if missing. O_NONBLOCK above keeps the open of
    // a pipe with no writer from hanging before this test is reached.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return missing;
    }
    r.body.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < r.body.size()) {
        const ssize_t n = ::read(fd, r.body.data() + got, r.body.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    // The size came from fstat, and the file may have shrunk since. Cutting the body to what was
    // read keeps the zero bytes from the first resize out of the reply.
    r.body.resize(got);
    r.type = TypeOf(parts.back());
    return r;
}

Reply Health() {
    const int workers = WorkersAlive();
    int64_t games = -1;
    // Caught here rather than in Answer, so that the reply can still tell the number of workers
    // when the store is down. -1 stands for a store that could not be reached.
    try {
        games = GamesStored();
    } catch (const StoreError& e) {
        std::fprintf(stderr, "zorvane-hall: %s\n", e.what());
    }
    const bool ok = workers > 0 && games >= 0;
    return JsonReply(ok ? 200 : 503, Json{{"status", ok ? "ok" : "unwell"},
                                          {"workers", workers},
                                          {"store", games >= 0 ? "reachable" : "unreachable"}});
}

// Answers 200 even when the store fails: MetricsText is then given -1 for the games, and the other
// figures still come out.
Reply Figures() {
    int64_t games = -1;
    try {
        games = GamesStored();
    } catch (const StoreError&) {
    }
    Reply r;
    r.type = "text/plain; version=0.0.4; charset=utf-8";
    r.body = MetricsText(ReplaysWaiting(), WorkersAlive(), games);
    return r;
}

Reply NotAllowed(const char* allowed) {
    Reply r = Refused(405, std::string("This address answers ") + allowed + " only.");
    r.headers.push_back({"Allow", allowed});
    return r;
}

Reply Route(const Asked& asked) {
    const std::string& p = asked.path;
    // HEAD goes through the same handlers as GET and gets the same Reply, body included.
    const bool get = asked.method == "GET" || asked.method == "HEAD";
    int64_t id = 0;
    std::string rest;
    if (p == "/api/v1/games") return asked.method == "POST" ? Upload(asked) : NotAllowed("POST");
    if (IdIn(p, "/api/v1/games/", id, rest) && (rest.empty() || rest == "/replay"))
        return get ? GameRecord(id, rest) : NotAllowed("GET, HEAD");
    // Takes what the line above let fall, such as /api/v1/games/0 or /api/v1/games/17/x, whatever
    // the method. It must stay after the id test, or it would hide every real game.
    if (p.rfind("/api/v1/games/", 0) == 0) return Refused(404, "There is no such game.");
    const bool known = p == "/" || p == "/api/v1/scores" || p == "/healthz" || p == "/metrics";
    if (known && !get) return NotAllowed("GET, HEAD");
    if (p == "/") return TablePage(asked);
    if (p == "/api/v1/scores") return Scores(asked);
    if (p == "/healthz") return Health();
    if (p == "/metrics") return Figures();
    if (!hallOptions.webDir.empty() && (p == "/play" || p.rfind("/play/", 0) == 0)) {
        if (!get) return NotAllowed("GET, HEAD");
        if (p == "/play") {
            // The redirect matters because relative links in the page resolve against the folder
            // only when the address ends in a slash.
            Reply r = Refused(301, "The game is at /play/.");
            r.headers.push_back({"Location", "/play/"});
            return r;
        }
        return StaticFile(p.substr(6));
    }
    return Refused(404, "There is nothing here; the table is at / and the API under /api/v1/.");
}

} // namespace

// Folds paths into a small fixed set of names, so ids and made-up addresses do not each yield a
// new one: /api/v1/games/17 gives /api/v1/games/{id}. It looks at the path alone, so /play/ is
// named even when no webDir is set. A new route in Route needs its name here too, or it counts as
// "other".
std::string RouteOf(const std::string& path) {
    int64_t id;
    std::string rest;
    if (IdIn(path, "/api/v1/games/", id, rest)) {
        if (rest.empty()) return "/api/v1/games/{id}";
        if (rest == "/replay") return "/api/v1/games/{id}/replay";
    }
    for (const char* known : {"/", "/api/v1/games", "/api/v1/scores", "/healthz", "/metrics"})
        if (path == known) return known;
    if (path == "/play" || path.rfind("/play/", 0) == 0) return "/play/";
    return "other";
}

bool WantsBody(const std::string& method, const std::string& path) {
    return method == "POST" && path == "/api/v1/games";
}

// True spends one token and leaves reply alone; false fills reply with a 429. The token is gone
// even if Upload later refuses the replay. A limit of zero or less turns the check off.
bool AdmitUpload(const std::string& address, Reply& reply) {
    const int perMinute = hallOptions.uploadsPerMinute;
    if (perMinute <= 0) return true;
    // The steady clock does not jump when the system time is set, so a bucket neither fills at
    // once nor stalls.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(bucketsLock);
    auto it = buckets.find(address);
    if (it == buckets.end()) {
        // Addresses that have been quiet a minute have their bucket full again.
        if (buckets.size() >= MostAddressesKept)
            std::erase_if(buckets, [&](const auto& b) {
                return now - b.second.at > std::chrono::minutes(1);
            });
        // A new address starts with a full bucket, so it may send a whole minute's uploads at
        // once.
        it = buckets.emplace(address, Bucket{double(perMinute), now}).first;
    }
    Bucket& b = it->second;
    const double minutes = std::chrono::duration<double>(now - b.at).count() / 60.0;
    // With 6 a minute, 30 seconds add 0.5 * 6 = 3 tokens, capped at 6. The time is moved on along
    // with the tokens, refused or not, or the same seconds would be counted twice.
    b.tokens = std::min(double(perMinute), b.tokens + minutes * perMinute);
    b.at = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    reply = Refused(429, "This address has sent " + std::to_string(perMinute) +
                             " replays in the last minute; wait a little.");
    // The time until one whole token is there, rounded up past the second: at 6 a minute with 0.25
    // left, 0.75 * 60 / 6 = 7.5, so the header says 8.
    const double wait = (1 - b.tokens) * 60.0 / perMinute;
    reply.headers.push_back({"Retry-After", std::to_string(int(wait) + 1)});
    return false;
}

Reply Answer(const Asked& asked) {
    try {
        return Route(asked);
    } catch (const StoreError& e) {
        return StoreDown(e);
    }
}

// Returns the digest as 64 lowercase hex digits, high half of each byte first, so 0xAF becomes
// "af". Upload finds repeated replays by this text, so changing its form would stop new uploads
// from matching games already stored.
std::string Sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

} // namespace hall
