// The store in PostgreSQL: several servers may share one database, since a
// verification needs nothing but the replay. Each call is one statement (one
// transaction), with its values bound as parameters; a connection that was
// lost is made again once before a call gives up.
#include "hall/Migrations.h"
#include "hall/StoreBackends.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace hall::postgres {

namespace {

// A few connections, each used by one call at a time.
constexpr size_t PoolSize = 4;
// Any number will do, as long as no other program takes the same lock.
constexpr const char* MigrationLock = "7261696c";

std::string url;
std::mutex lock;
std::condition_variable returned;
std::vector<PGconn*> idle;
size_t open = 0;
int schemaVersion = 0;

constexpr const char* GameColumns =
    "id, hash, name, score, stage, frames, ending, game_version, taken_at";

struct Result {
    PGresult* r = nullptr;
    ~Result() { PQclear(r); }
    int Rows() const { return PQntuples(r); }
    std::string Text(int row, int column) const {
        return std::string(PQgetvalue(r, row, column), size_t(PQgetlength(r, row, column)));
    }
    int64_t Int(int row, int column) const {
        return std::stoll(std::string(PQgetvalue(r, row, column)));
    }
};

// A message of the server's or the library's on one line.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\t') c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    for (size_t at; (at = text.find("  ")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

PGconn* Connect(std::string& why) {
    PGconn* c = PQconnectdb(url.c_str());
    if (!c || PQstatus(c) != CONNECTION_OK) {
        why = c ? OneLine(PQerrorMessage(c)) : "out of memory";
        PQfinish(c);
        return nullptr;
    }
    // Messages of the server's own (notices) are not ours to print.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    return c;
}

// A connection out of the pool for the length of one call.
struct Borrowed {
    PGconn* c = nullptr;
    Borrowed() {
        std::unique_lock<std::mutex> hold(lock);
        returned.wait(hold, [] { return !idle.empty() || open < PoolSize; });
        if (!idle.empty()) {
            c = idle.back();
            idle.pop_back();
            return;
        }
        ++open;
        hold.unlock();
        std::string why;
        c = Connect(why);
        if (!c) {
            Give();
            throw StoreError("cannot reach the store: " + why);
        }
    }
    void Give() {
        std::lock_guard<std::mutex> hold(lock);
        if (c)
            idle.push_back(c);
        else
            --open;
        c = nullptr;
        returned.notify_one();
    }
    ~Borrowed() {
        if (c && PQstatus(c) != CONNECTION_OK) {
            PQfinish(c);
            c = nullptr;
        }
        Give();
    }
};

// The statement with its parameters (text, or binary where `binary` says),
// results in text but for a binary column when `binaryResult`.
Result Run(PGconn* c, const char* sql, const std::vector<std::string>& params,
           const std::vector<bool>& binary = {}, bool binaryResult = false) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (size_t i = 0; i < params.size(); ++i) {
        values.push_back(params[i].data());
        lengths.push_back(int(params[i].size()));
        formats.push_back(i < binary.size() && binary[i] ? 1 : 0);
    }
    Result res;
    res.r = PQexecParams(c, sql, int(params.size()), nullptr, values.data(), lengths.data(),
                         formats.data(), binaryResult ? 1 : 0);
    const ExecStatusType status = PQresultStatus(res.r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        throw StoreError("the store failed: " + OneLine(PQresultErrorMessage(res.r)));
    }
    return res;
}

// One call, made again on a fresh connection when the first was lost (every
// call here can be: an insert that did land is found by its hash).
template <typename Call> auto Calling(Call call) {
    for (int attempt = 0;; ++attempt) {
        Borrowed b;
        try {
            return call(b.c);
        } catch (const StoreError&) {
            if (attempt > 0 || PQstatus(b.c) == CONNECTION_OK) throw;
        }
    }
}

Game GameFrom(const Result& res, int row) {
    Game g;
    g.id = res.Int(row, 0);
    g.hash = res.Text(row, 1);
    g.name = res.Text(row, 2);
    g.score = int32_t(res.Int(row, 3));
    g.stage = int32_t(res.Int(row, 4));
    g.frames = uint32_t(res.Int(row, 5));
    g.ending = res.Text(row, 6);
    g.gameVersion = res.Text(row, 7);
    g.date = res.Int(row, 8);
    return g;
}

int64_t RankOf(PGconn* c, const Game& g) {
    const Result res = Run(c,
                           "SELECT COUNT(*) FROM games WHERE score > $1::integer"
                           " OR (score = $1::integer AND id < $2::bigint)",
                           {std::to_string(g.score), std::to_string(g.id)});
    return res.Int(0, 0) + 1;
}

bool FindWhere(PGconn* c, const std::string& where, const std::string& key, Game& game) {
    const std::string sql = std::string("SELECT ") + GameColumns + " FROM games WHERE " + where;
    const Result res = Run(c, sql.c_str(), {key});
    if (res.Rows() == 0) return false;
    game = GameFrom(res, 0);
    game.rank = RankOf(c, game);
    return true;
}

// Every server that starts runs this; the lock lets one of them at a time
// look at the version and bring the tables up to it.
void Migrate(PGconn* c) {
    Run(c, "BEGIN", {});
    try {
        Run(c,
            (std::string("SELECT pg_advisory_xact_lock(x'") + MigrationLock + "'::bigint)").c_str(),
            {});
        Run(c,
            "CREATE TABLE IF NOT EXISTS hall_schema ("
            " version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)",
            {});
        int version =
            int(Run(c, "SELECT COALESCE(MAX(version), 0) FROM hall_schema", {}).Int(0, 0));
        RefuseNewer(version);
        for (const Migration& m : Migrations) {
            if (m.version <= version) continue;
            Result step;
            step.r = PQexec(c, m.postgres);
            if (PQresultStatus(step.r) != PGRES_COMMAND_OK)
                throw StoreError("the store failed: " + OneLine(PQresultErrorMessage(step.r)));
            Run(c,
                "INSERT INTO hall_schema (version, applied_at)"
                " VALUES ($1::integer, EXTRACT(EPOCH FROM now())::bigint)",
                {std::to_string(m.version)});
            version = m.version;
        }
        Run(c, "COMMIT", {});
        schemaVersion = version;
    } catch (...) {
        Result rollback;
        rollback.r = PQexec(c, "ROLLBACK");
        throw;
    }
}

} // namespace

bool Open(const std::string& at, std::string& why) {
    url = at;
    PGconn* c = Connect(why);
    if (!c) return false;
    try {
        Migrate(c);
    } catch (const StoreError& e) {
        why = e.what();
        PQfinish(c);
        return false;
    }
    std::lock_guard<std::mutex> hold(lock);
    idle.push_back(c);
    open = 1;
    return true;
}

void Close() {
    std::lock_guard<std::mutex> hold(lock);
    for (PGconn* c : idle)
        PQfinish(c);
    idle.clear();
    open = 0;
}

int SchemaVersion() {
    return schemaVersion;
}

bool FindGameByHash(const std::string& hash, Game& game) {
    return Calling([&](PGconn* c) { return FindWhere(c, "hash = $1", hash, game); });
}

bool AddGame(Game& game, const std::vector<uint8_t>& replay) {
    const std::string bytes(replay.begin(), replay.end());
    return Calling([&](PGconn* c) {
        const Result res =
            Run(c,
                "INSERT INTO games (hash, name, score, stage, frames, ending, game_version,"
                " taken_at, replay) VALUES ($1, $2, $3::integer, $4::integer, $5::bigint, $6, $7,"
                " $8::bigint, $9::bytea) ON CONFLICT (hash) DO NOTHING RETURNING id",
                {game.hash, game.name, std::to_string(game.score), std::to_string(game.stage),
                 std::to_string(game.frames), game.ending, game.gameVersion,
                 std::to_string(game.date), bytes},
                {false, false, false, false, false, false, false, false, true});
        if (res.Rows() == 1) {
            game.id = res.Int(0, 0);
            game.rank = RankOf(c, game);
            return true;
        }
        if (!FindWhere(c, "hash = $1", game.hash, game))
            throw StoreError("a game went missing as it was added");
        return false;
    });
}

bool FindGame(int64_t id, Game& game) {
    return Calling(
        [&](PGconn* c) { return FindWhere(c, "id = $1::bigint", std::to_string(id), game); });
}

std::vector<Game> BestGames(int64_t limit, int64_t offset) {
    return Calling([&](PGconn* c) {
        const std::string sql = std::string("SELECT ") + GameColumns +
                                " FROM games ORDER BY score DESC, id LIMIT $1::bigint"
                                " OFFSET $2::bigint";
        const Result res = Run(c, sql.c_str(), {std::to_string(limit), std::to_string(offset)});
        std::vector<Game> games;
        for (int row = 0; row < res.Rows(); ++row) {
            games.push_back(GameFrom(res, row));
            games.back().rank = offset + row + 1;
        }
        return games;
    });
}

int64_t GamesStored() {
    return Calling([&](PGconn* c) { return Run(c, "SELECT COUNT(*) FROM games", {}).Int(0, 0); });
}

bool ReplayOf(int64_t id, std::vector<uint8_t>& bytes) {
    return Calling([&](PGconn* c) {
        const Result res = Run(c, "SELECT replay FROM games WHERE id = $1::bigint",
                               {std::to_string(id)}, {}, true);
        if (res.Rows() == 0) return false;
        const auto* p = reinterpret_cast<const uint8_t*>(PQgetvalue(res.r, 0, 0));
        bytes.assign(p, p + PQgetlength(res.r, 0, 0));
        return true;
    });
}

bool RemoveGame(int64_t id) {
    return Calling([&](PGconn* c) {
        const Result res =
            Run(c, "DELETE FROM games WHERE id = $1::bigint RETURNING id", {std::to_string(id)});
        return res.Rows() > 0;
    });
}

} // namespace hall::postgres
