// The store in one SQLite file: write-ahead log, every commit flushed to
// the disk (synchronous FULL), so that a game answered as taken survives a
// kill or a power cut; one connection, its calls one at a time.
#include "hall/Migrations.h"
#include "hall/StoreBackends.h"

#include <sqlite3.h>

#include <mutex>

namespace hall::sqlite {

namespace {

// Null while no store is open. The helpers in this unnamed namespace use it without taking the
// lock, because the public functions already hold it and a std::mutex must not be locked twice by
// one thread.
sqlite3* db = nullptr;
std::mutex lock;
int schemaVersion = 0;

// GameFrom reads these by position from 0, so a change of order here needs the same change there.
// The replay bytes are left out, so lists and lookups do not load them.
constexpr const char* GameColumns =
    "id, hash, name, score, stage, frames, ending, game_version, taken_at";

// The reason comes from the connection's latest error, so this has to run before any other call on
// db replaces it.
[[noreturn]] void Fail(const char* what) {
    throw StoreError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no store open"));
}

// One statement, bound by position from 1, finalized when it goes.
struct Statement {
    sqlite3_stmt* s = nullptr;
    explicit Statement(const char* sql) {
        if (!db) Fail("cannot reach the store");
        // A constructor that throws gets no destructor call, but a failed prepare leaves s null,
        // so no statement is left behind.
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) Fail("cannot ask the store");
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement& Bind(int at, int64_t v) {
        if (sqlite3_bind_int64(s, at, v) != SQLITE_OK) Fail("cannot ask the store");
        return *this;
    }
    Statement& Bind(int at, const std::string& v) {
        // SQLITE_TRANSIENT has SQLite copy the bytes at once, so the string may change or go
        // before the statement runs.
        if (sqlite3_bind_text(s, at, v.data(), int(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            Fail("cannot ask the store");
        return *this;
    }
    Statement& Bind(int at, const std::vector<uint8_t>& v) {
        if (sqlite3_bind_blob(s, at, v.data(), int(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            Fail("cannot ask the store");
        return *this;
    }
    // True while a row is there.
    bool Step() {
        const int r = sqlite3_step(s);
        if (r == SQLITE_ROW) return true;
        if (r == SQLITE_DONE) return false;
        // Any result but a row or the end lands here, such as a file still locked after the busy
        // timeout.
        Fail("the store failed");
    }
    int64_t Int(int column) const { return sqlite3_column_int64(s, column); }
    std::string Text(int column) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        // The length is asked after the text, so it counts the bytes of the UTF-8 form just
        // fetched. NULL becomes an empty string.
        return p ? std::string(p, size_t(sqlite3_column_bytes(s, column))) : std::string();
    }
};

void Execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "failed";
        sqlite3_free(error);
        throw StoreError(why);
    }
}

// Needs a statement whose last Step returned true. The rank is no column, so the caller fills it
// in.
Game GameFrom(const Statement& st) {
    Game g;
    g.id = st.Int(0);
    g.hash = st.Text(1);
    g.name = st.Text(2);
    g.score = int32_t(st.Int(3));
    g.stage = int32_t(st.Int(4));
    g.frames = uint32_t(st.Int(5));
    g.ending = st.Text(6);
    g.gameVersion = st.Text(7);
    g.date = st.Int(8);
    return g;
}

int64_t RankOf(const Game& g) {
    // Among equal scores the lower id, stored earlier, ranks higher. With scores 500 (id 1), 300
    // (id 2) and 300 (id 5), game 5 has two ahead of it and ranks 3. BestGames must sort by the
    // same rule.
    Statement st("SELECT COUNT(*) FROM games WHERE score > ?1 OR (score = ?1 AND id < ?2)");
    st.Bind(1, int64_t(g.score)).Bind(2, g.id).Step();
    return st.Int(0) + 1;
}

bool FindWhere(const char* where, const auto& key, Game& game) {
    const std::string sql = std::string("SELECT ") + GameColumns + " FROM games WHERE " + where;
    Statement st(sql.c_str());
    st.Bind(1, key);
    if (!st.Step()) return false;
    game = GameFrom(st);
    game.rank = RankOf(game);
    return true;
}

// The migrations not yet applied, in one transaction that no other
// process can enter meanwhile.
void Migrate() {
    // IMMEDIATE takes the write lock before the version is read, so of two processes starting
    // together the second waits, then finds the first one's migrations recorded.
    Execute("BEGIN IMMEDIATE");
    try {
        Execute("CREATE TABLE IF NOT EXISTS hall_schema ("
                " version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL)");
        int version = 0;
        {
            // The inner block finalizes this query before the migrations run, as a read still open
            // can make a schema change fail as locked. An empty table counts as version 0.
            Statement st("SELECT COALESCE(MAX(version), 0) FROM hall_schema");
            st.Step();
            version = int(st.Int(0));
        }
        RefuseNewer(version);
        for (const Migration& m : Migrations) {
            // This relies on ascending versions in Migrations: version rises with each one
            // applied, so a lower one listed later would be skipped.
            if (m.version <= version) continue;
            Execute(m.sqlite);
            Statement st("INSERT INTO hall_schema (version, applied_at) "
                         "VALUES (?1, CAST(strftime('%s', 'now') AS INTEGER))");
            st.Bind(1, int64_t(m.version)).Step();
            version = m.version;
        }
        Execute("COMMIT");
        schemaVersion = version;
    } catch (...) {
        // Called directly and not through Execute, so a failing rollback cannot replace the error
        // being rethrown.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace

bool Open(const std::string& path, std::string& why) {
    std::lock_guard<std::mutex> hold(lock);
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // A failed open usually still hands back a connection, which holds the message and must be
        // closed. The message is copied first.
        why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    try {
        // Another process (zorvane-hall remove) may hold the file a moment.
        sqlite3_busy_timeout(db, 10000);
        if (path != ":memory:") Execute("PRAGMA journal_mode = WAL");
        Execute("PRAGMA synchronous = FULL");
        Migrate();
    } catch (const StoreError& e) {
        why = e.what();
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    return true;
}

void Close() {
    std::lock_guard<std::mutex> hold(lock);
    sqlite3_close(db);
    db = nullptr;
}

int SchemaVersion() {
    return schemaVersion;
}

bool FindGameByHash(const std::string& hash, Game& game) {
    std::lock_guard<std::mutex> hold(lock);
    return FindWhere("hash = ?1", hash, game);
}

bool AddGame(Game& game, const std::vector<uint8_t>& replay) {
    std::lock_guard<std::mutex> hold(lock);
    {
        Statement st("INSERT INTO games (hash, name, score, stage, frames, ending, game_version,"
                     " taken_at, replay) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                     " ON CONFLICT (hash) DO NOTHING RETURNING id");
        st.Bind(1, game.hash).Bind(2, game.name).Bind(3, int64_t(game.score));
        st.Bind(4, int64_t(game.stage)).Bind(5, int64_t(game.frames)).Bind(6, game.ending);
        st.Bind(7, game.gameVersion).Bind(8, game.date).Bind(9, replay);
        if (st.Step()) {
            game.id = st.Int(0);
            // Stepping on to the end completes the insert and its commit here, where a failure
            // throws; the destructor would drop it.
            while (st.Step()) {
            }
            game.rank = RankOf(game);
            return true;
        }
    }
    // The hash is already stored: game is overwritten with the stored record, name and id
    // included, and false tells the caller nothing was added.
    if (!FindWhere("hash = ?1", game.hash, game))
        throw StoreError("a game went missing as it was added");
    return false;
}

bool FindGame(int64_t id, Game& game) {
    std::lock_guard<std::mutex> hold(lock);
    return FindWhere("id = ?1", id, game);
}

std::vector<Game> BestGames(int64_t limit, int64_t offset) {
    std::lock_guard<std::mutex> hold(lock);
    const std::string sql = std::string("SELECT ") + GameColumns +
                            " FROM games ORDER BY score DESC, id LIMIT ?1 OFFSET ?2";
    Statement st(sql.c_str());
    st.Bind(1, limit).Bind(2, offset);
    std::vector<Game> games;
    while (st.Step()) {
        games.push_back(GameFrom(st));
        // The sort matches RankOf, so the rank follows from the position: with offset 20 the first
        // row gets 21.
        games.back().rank = offset + int64_t(games.size());
    }
    return games;
}

int64_t GamesStored() {
    std::lock_guard<std::mutex> hold(lock);
    Statement st("SELECT COUNT(*) FROM games");
    st.Step();
    return st.Int(0);
}

bool ReplayOf(int64_t id, std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> hold(lock);
    Statement st("SELECT replay FROM games WHERE id = ?1");
    st.Bind(1, id);
    if (!st.Step()) return false;
    // The blob belongs to the statement and goes when it is finalized, so it is copied out before
    // returning.
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st.s, 0));
    bytes.assign(p, p + sqlite3_column_bytes(st.s, 0));
    return true;
}

bool RemoveGame(int64_t id) {
    std::lock_guard<std::mutex> hold(lock);
    Statement st("DELETE FROM games WHERE id = ?1");
    st.Bind(1, id).Step();
    // Counts the rows of the latest change on the connection; the lock keeps another thread's
    // change from coming between.
    return sqlite3_changes(db) > 0;
}

} // namespace hall::sqlite
