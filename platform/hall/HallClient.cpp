#include "platform/hall/HallClient.h"

#include "platform/EscapedText.h"
#include "platform/hall/HallCurl.h"
#include "platform/hall/HallFiles.h"
#include "platform/hall/HallRequest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace hall {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

// The waits between tries of a game the hall could not take in this run.
constexpr int FirstRetrySeconds = 5;
constexpr int LastRetrySeconds = 600;
// The ids of the player's games kept to find them in the hall's table.
constexpr size_t KeptIds = 100;

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The hall's address without the slashes it may end with.
std::string UrlWithout(const std::string& url) {
    std::string base = url;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// ---- the client ----------------------------------------------------------

// Shared by the game's thread and the client's, which holds it to the end:
// the client's thread may outlive the run's last wait.
struct Client {
    std::string url, name, hallName;
    // Where its files lie, as the run began.
    std::string outbox, tableFile;
    std::mutex lock;
    std::condition_variable wake, idle;
    std::atomic<bool> stop{false};
    // Guarded by lock.
    int sendsAsked = 0; // passes over the outbox asked for and not yet made
    bool fetchAsked = false;
    bool busy = false;
    bool ended = false; // the thread has returned
    Clock::time_point nextTry{};
    int retrySeconds = FirstRetrySeconds;
    bool retryWaiting = false;
    Table table;
    std::vector<int64_t> ids; // the player's games, the latest last
};

std::shared_ptr<Client> client;
// The client's thread, joined at the end when it has ended by then (so its
// own ends, the TLS library's among them, are done before the run's) and
// let go otherwise. Never destroyed while it may still be joinable.
std::thread* clientThread = nullptr;
uint32_t gamesKept = 0;

void LoadTable(Client& c) {
    ReadTable(c.tableFile, c.url, c.table, c.ids);
}

// What the table file keeps; taken with the lock held.
json TableKept(const Client& c) {
    json j;
    j["hall"] = c.url;
    j["fetched"] = c.table.fetched;
    j["bestRank"] = c.table.bestRank;
    j["ids"] = c.ids;
    j["scores"] = json::array();
    for (const Score& s : c.table.scores)
        j["scores"].push_back({{"rank", s.rank},
                               {"id", s.id},
                               {"name", s.name},
                               {"score", s.score},
                               {"stage", s.stage}});
    return j;
}

// Written without the lock: the title never waits on the disk.
void SaveTable(const Client& c, const json& kept) {
    const std::string text = kept.dump(1) + "\n";
    std::string why;
    if (!c.tableFile.empty()) WriteWhole(c.tableFile, text.data(), text.size(), why);
}

// The player's best rank: that of their games in the table, else the best
// the hall gave a game of theirs when it took it.
void NoteRank(Client& c, int32_t rank) {
    if (rank > 0 && (c.table.bestRank == 0 || rank < c.table.bestRank)) c.table.bestRank = rank;
}

void Fetch(Client& c) {
    const Answer a = Request(
        c.url + "/api/v1/scores?limit=" + std::to_string(TableRows) + "&offset=0", nullptr, c.stop);
    if (a.status != 200) return; // the last table fetched stands
    const json j = json::parse(a.body, nullptr, false);
    if (!j.is_object() || !j.contains("scores") || !j["scores"].is_array()) return;
    std::vector<Score> rows;
    for (const json& row : j["scores"])
        if (row.is_object() && rows.size() < size_t(TableRows)) rows.push_back(ScoreOf(row));
    std::unique_lock<std::mutex> hold(c.lock);
    c.table.scores = rows;
    c.table.fetched = true;
    int32_t inTable = 0;
    for (const Score& s : rows)
        if (!inTable && std::find(c.ids.begin(), c.ids.end(), s.id) != c.ids.end())
            inTable = s.rank;
    // A game of the player's among the best: its rank now is theirs.
    if (inTable) c.table.bestRank = inTable;
    const json kept = TableKept(c);
    hold.unlock();
    SaveTable(c, kept);
}

enum class Sent { Delivered, Refused, Skipped, Later };

Sent SendOne(Client& c, const std::string& path) {
    std::string bytes;
    const std::string shown = EscapedText(fs::path(path).filename().string());
    if (!ReadWhole(path, bytes)) {
        // Not the hall's fault: the games behind it still go.
        std::fprintf(stderr, "zorvane: %s in the outbox cannot be read (%s); left there\n",
                     shown.c_str(), std::strerror(errno));
        return Sent::Skipped;
    }
    std::string url = c.url + "/api/v1/games";
    if (!c.name.empty()) {
        // Let go before the request takes its own use of the library.
        std::string unloaded; // the request says it too
        const CurlUse use(unloaded);
        if (const Curl* const lib = use.get()) {
            if (CURL* curl = lib->easy_init()) {
                if (char* escaped = lib->easy_escape(curl, c.name.data(), int(c.name.size()))) {
                    url += std::string("?name=") + escaped;
                    lib->free(escaped);
                }
                lib->easy_cleanup(curl);
            }
        }
    }
    const Answer a = Request(url, &bytes, c.stop);
    if (a.status >= 200 && a.status < 300) {
        std::fprintf(stderr, "zorvane: the hall took %s: %ld %s\n", shown.c_str(), a.status,
                     OneLine(a.body).c_str());
        std::remove(path.c_str());
        const json j = json::parse(a.body, nullptr, false);
        if (j.is_object()) {
            std::unique_lock<std::mutex> hold(c.lock);
            NoteRank(c, j.value("rank", 0));
            if (const int64_t id = j.value("id", int64_t(0))) {
                c.ids.push_back(id);
                if (c.ids.size() > KeptIds) c.ids.erase(c.ids.begin());
            }
            const json kept = TableKept(c);
            hold.unlock();
            SaveTable(c, kept);
        }
        return Sent::Delivered;
    }
    if (a.status >= 400 && a.status < 500 && a.status != 429) {
        std::fprintf(stderr, "zorvane: the hall refused %s (%s); removed from the outbox\n",
                     shown.c_str(), OneLine(Why(a)).c_str());
        std::remove(path.c_str());
        return Sent::Refused;
    }
    if (c.stop) return Sent::Later;
    int wait;
    {
        std::lock_guard<std::mutex> hold(c.lock);
        wait = a.retryAfter >= 0 ? int(std::min<long>(a.retryAfter, LastRetrySeconds))
                                 : c.retrySeconds;
        c.retrySeconds = std::min(c.retrySeconds * 2, LastRetrySeconds);
        c.nextTry = Clock::now() + std::chrono::seconds(wait);
        c.retryWaiting = true;
    }
    std::fprintf(stderr,
                 "zorvane: the hall could not take %s (%s); it waits in the outbox, tried again "
                 "in %d s\n",
                 shown.c_str(), OneLine(Why(a)).c_str(), wait);
    return Sent::Later;
}

// One pass over the outbox, oldest first, up to the first game the hall
// cannot take now; true when a game was delivered.
bool SendOutbox(Client& c) {
    bool delivered = false;
    for (const std::string& path : GamesIn(c.outbox)) {
        if (c.stop) break;
        const Sent sent = SendOne(c, path);
        if (sent == Sent::Later) return delivered;
        delivered = delivered || sent == Sent::Delivered;
    }
    std::lock_guard<std::mutex> hold(c.lock);
    c.retrySeconds = FirstRetrySeconds;
    c.retryWaiting = false;
    return delivered;
}

void Run(std::shared_ptr<Client> c) {
    // What a run that stopped mid-write left half written is never sent; it
    // goes once it is surely nobody's.
    RemoveStaleParts(c->outbox);
    std::unique_lock<std::mutex> hold(c->lock);
    for (;;) {
        c->busy = false;
        c->idle.notify_all();
        auto due = [&] {
            return c->stop || c->sendsAsked > 0 || c->fetchAsked ||
                   (c->retryWaiting && Clock::now() >= c->nextTry);
        };
        if (c->retryWaiting)
            c->wake.wait_until(hold, c->nextTry, due);
        else
            c->wake.wait(hold, due);
        if (c->stop) {
            c->ended = true;
            c->idle.notify_all();
            return;
        }
        c->busy = true;
        const bool send = c->sendsAsked > 0 || (c->retryWaiting && Clock::now() >= c->nextTry);
        c->sendsAsked = 0;
        bool fetch = c->fetchAsked;
        c->fetchAsked = false;
        hold.unlock();
        if (send && SendOutbox(*c)) fetch = true; // the player's rank may have changed
        if (fetch && !c->stop) Fetch(*c);
        hold.lock();
    }
}

} // namespace

std::string CheckUrl(const std::string& url) {
    const std::string lower = Lower(url);
    size_t start;
    if (lower.rfind("http://", 0) == 0)
        start = 7;
    else if (lower.rfind("https://", 0) == 0)
        start = 8;
    else
        return "a hall's address begins with http:// or https://";
    if (start >= url.size() || url[start] == '/' || url[start] == ':')
        return "the address names no host";
    for (unsigned char ch : url)
        if (ch <= ' ' || ch == 0x7F) return "the address holds a space or a control character";
    return "";
}

std::string HallName(const std::string& url) {
    const size_t scheme = url.find("://");
    std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);
    return rest;
}

void StartHall(const std::string& url, const std::string& name) {
    if (url.empty() || client) return;
    auto c = std::make_shared<Client>();
    c->url = UrlWithout(url);
    c->name = name;
    c->table.hallName = HallName(url);
    c->outbox = OutboxFolder();
    c->tableFile = TableFile();
    LoadTable(*c);
    c->sendsAsked = 1;
    c->fetchAsked = true;
    client = c;
    OpenCurlUses();
    clientThread = new std::thread(Run, c);
}

bool HallOn() {
    return client != nullptr;
}

void SendGame(const std::vector<uint8_t>& replay) {
    if (!client || replay.empty()) return;
    const std::string folder = client->outbox;
    if (folder.empty()) {
        std::fprintf(stderr, "zorvane: the game cannot be sent to the hall: neither XDG_DATA_HOME "
                             "nor HOME is set\n");
        return;
    }
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    char name[96];
    std::snprintf(name, sizeof name, "%015lld-%d-%u.zvr", (long long)since, int(::getpid()),
                  ++gamesKept);
    std::string why;
    if (!WriteWhole(folder + "/" + name, replay.data(), replay.size(), why)) {
        std::fprintf(stderr, "zorvane: the game cannot be kept in the outbox %s: %s\n",
                     EscapedText(folder).c_str(), why.c_str());
        return;
    }
    std::lock_guard<std::mutex> hold(client->lock);
    ++client->sendsAsked;
    client->wake.notify_all();
}

Table WorldTable() {
    if (!client) return {};
    std::lock_guard<std::mutex> hold(client->lock);
    client->fetchAsked = true;
    client->wake.notify_all();
    return client->table;
}

void FinishHall(uint32_t waitMs) {
    if (!client) return;
    std::shared_ptr<Client> c = client;
    client.reset();
    // The answers get the time there is but a moment for the thread to end.
    constexpr uint32_t EndingMs = 100;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_lock<std::mutex> hold(c->lock);
    c->idle.wait_until(hold, deadline - std::chrono::milliseconds(std::min(EndingMs, waitMs)),
                       [&] { return !c->busy && c->sendsAsked == 0; });
    c->stop = true;
    c->wake.notify_all();
    // A request under way stops at its next look (every 50 ms). A thread
    // that has not ended by then holds its own share of the client.
    const bool ended = c->idle.wait_until(hold, deadline, [&] { return c->ended; });
    hold.unlock();
    if (clientThread) {
        if (ended)
            clientThread->join(); // it is past its last look at the client
        else
            clientThread->detach();
        delete clientThread;
        clientThread = nullptr;
    }
    CloseCurlUses();
}

} // namespace hall
