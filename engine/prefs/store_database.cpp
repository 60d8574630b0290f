// Durability choices:
//
// - journal_mode=WAL with synchronous=NORMAL. A COMMIT appends the transaction's pages and a
//   commit frame to the -wal file with write(2) but does not fsync: the data is in the OS page
//   cache as soon as COMMIT returns, so it survives SIGKILL or any crash of the process (the
//   next open replays the WAL up to its last valid commit frame; frames carry checksums, so a
//   torn tail is ignored). NORMAL gives up durability against power loss for the last
//   transactions, never the file's integrity; a save syncs the WAL (and at quit checkpoints
//   it into the database) and so closes that window. FULL would fsync once per frame that writes.
// - Two connections: the writer's commits, and the checkpointer's syncs and checkpoints. The
//   writer's automatic checkpoint is off (its WAL hook only counts frames), so a commit never
//   waits for a sync or a copy-back, and a frame that waits for the writer never waits for
//   the disk. The one sync left on the writer is SQLite's own of the WAL header when a
//   checkpoint has emptied the log (it keeps a power cut from mixing old frames with new
//   ones): after a Save() that waits, or once a log of 1000 pages is copied back. A log that
//   starts with the store holds no old frames; Open writes its header (see StartLog).
// - Each batch is one BEGIN IMMEDIATE ... COMMIT transaction: IMMEDIATE takes the write lock
//   up front so the transaction cannot fail half-way with SQLITE_BUSY on a lock upgrade.
// - Every row carries a checksum of its key, type and value (user_version 1). SQLite checks
//   the file's structure but not what the rows hold, so a value changed by damage to the disk
//   would otherwise load as if the player had earned it. A store from before (user_version 0)
//   has its rows summed once when it opens, in one transaction.
// - A new store is built under a temporary name and renamed into place, so the real path
//   never names a file our own interrupted start-up left empty: an empty or one-byte file
//   there is damage, not a new store. It is built without syncing (the frame thread opens
//   the store); the writer thread syncs the file and its directory before its first commit.
//   A power cut before then can only leave a new store that holds nothing, or that fails its
//   check and is set aside the next time: nothing earned is in it yet.
#include "engine/prefs/store_database.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/log.hpp"

namespace engine::prefs_detail {
namespace {

constexpr std::string_view kTypeInt = "int";
constexpr std::string_view kTypeFloat = "float";
constexpr std::string_view kTypeString = "string";

// `value` has no declared type on purpose: a column without a type has no affinity, so SQLite
// stores integers, reals and text exactly as bound.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS preferences ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL,"
    " value,"
    " checksum INTEGER)";
constexpr int kSummedVersion = 1;
constexpr const char* kSetSummedVersion = "PRAGMA user_version = 1";
constexpr const char* kSelectAll = "SELECT key, type, value, checksum FROM preferences";
constexpr const char* kSelectAllUnsummed = "SELECT key, type, value, NULL FROM preferences";
constexpr const char* kUpsert =
    "INSERT INTO preferences (key, type, value, checksum) VALUES (?1, ?2, ?3, ?4)"
    " ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value, checksum = excluded.checksum";
constexpr const char* kAddChecksums = "ALTER TABLE preferences ADD COLUMN checksum INTEGER";
constexpr const char* kSetChecksum = "UPDATE preferences SET checksum = ?2 WHERE key = ?1";
constexpr const char* kDeleteOne = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM preferences";

// The smallest page SQLite writes: anything shorter cannot hold a database.
constexpr std::uintmax_t kSmallestDatabase = 512;
constexpr std::uintmax_t kLogHeaderBytes = 32;

enum class Fault { Damaged, NoSpace, ReadOnly, Unavailable };

struct Failure {
    Fault fault;
    std::string detail;
};

Fault FaultOfErrno(int error) {
    if (error == ENOSPC || error == EDQUOT) return Fault::NoSpace;
    if (error == EROFS || error == EACCES || error == EPERM) return Fault::ReadOnly;
    return Fault::Unavailable;
}

std::string_view Phrase(Fault fault) {
    switch (fault) {
        case Fault::NoSpace:
            return "no space left on the device";
        case Fault::ReadOnly:
            return "read-only";
        case Fault::Damaged:
            return "damaged";
        case Fault::Unavailable:
            break;
    }
    return "cannot be opened";
}

Failure DatabaseFailure(sqlite3* db, std::string_view what) {
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
    const int primary = code & 0xff;
    Fault fault = Fault::Unavailable;
    if (primary == SQLITE_FULL)
        fault = Fault::NoSpace;
    else if (primary == SQLITE_READONLY)
        fault = Fault::ReadOnly;
    else if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        fault = Fault::Damaged;
    else if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && db)
        fault = FaultOfErrno(sqlite3_system_errno(db));  // only these codes record errno
    return {fault, fmt::format("{}: {}", what, db ? sqlite3_errmsg(db) : "out of memory")};
}

// FNV-1a over the key, a type tag and the value's bytes; every NaN sums alike, as every NaN
// loads as the same quiet NaN.
sqlite3_int64 Checksum(std::string_view key, const PreferenceValue& value) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](const void* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(data)[i];
            hash *= 1099511628211ull;
        }
    };
    const std::uint64_t keyBytes = key.size();
    add(&keyBytes, sizeof keyBytes);
    add(key.data(), key.size());
    const unsigned char tag = static_cast<unsigned char>(value.index());
    add(&tag, 1);
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        add(i, sizeof *i);
    } else if (const auto* f = std::get_if<float>(&value)) {
        const float canonical = std::isnan(*f) ? std::numeric_limits<float>::quiet_NaN() : *f;
        add(&canonical, sizeof canonical);
    } else {
        const auto& text = std::get<std::string>(value);
        add(text.data(), text.size());
    }
    return static_cast<sqlite3_int64>(hash);
}

std::string_view ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int bytes = sqlite3_column_bytes(statement, column);  // after _text, as documented
    return text ? std::string_view(text, static_cast<std::size_t>(bytes)) : std::string_view();
}

int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // SQLITE_STATIC: the statement is reset before the bound string goes away.
    return sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                             SQLITE_STATIC);
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

std::filesystem::path WithSuffix(const std::filesystem::path& file, std::string_view suffix) {
    return file.string() + std::string(suffix);
}

std::uintmax_t FileSize(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

std::uint32_t BigEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

// What the file's own header says of its length, against its length on disk. Only meaningful
// with no WAL content: pages may then live in the WAL alone.
enum class Length { Matches, Odd, Truncated };

Length CheckLength(const std::filesystem::path& file, std::uintmax_t size, std::string& detail) {
    std::array<unsigned char, 100> header{};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return Length::Odd;
    const std::uint32_t rawPageSize = BigEndian(&header[16], 2);
    const std::uintmax_t pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (pageSize < 512) return Length::Odd;
    const std::uint32_t changeCounter = BigEndian(&header[24], 4);
    const std::uint32_t pages = BigEndian(&header[28], 4);
    const std::uint32_t validFor = BigEndian(&header[92], 4);
    if (pages > 0 && validFor == changeCounter) {
        const std::uintmax_t expected = pageSize * pages;
        if (size < expected) {
            detail = fmt::format("the file is cut short: {} bytes where its header says {}", size, expected);
            return Length::Truncated;
        }
        if (size == expected) return Length::Matches;
    }
    return size % pageSize == 0 ? Length::Matches : Length::Odd;
}

void SyncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::optional<StoreDatabase::FileIdentity> Identify(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    return StoreDatabase::FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                       static_cast<std::uint64_t>(status.st_ino)};
}

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// At most 40 bytes of a key or type read from a damaged file, unprintable bytes as \xNN.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\')
            quoted += static_cast<char>(byte);
        else
            quoted += fmt::format("\\x{:02X}", byte);
    }
    if (text.size() > 40) quoted += "...";
    return quoted + "\"";
}

}  // namespace

struct StoreDatabase::Connection {
    sqlite3* db = nullptr;
    bool wal = false;
    int version = 0;
    Statement upsert, deleteOne, deleteAll, begin, commit, rollback;

    ~Connection() {
        upsert.reset();
        deleteOne.reset();
        deleteAll.reset();
        begin.reset();
        commit.reset();
        rollback.reset();
        sqlite3_close(db);  // every statement is finalized, so this cannot be BUSY
    }

    Statement Prepare(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        return Statement(statement);
    }

    std::optional<Failure> Exec(const char* sql, std::string_view what) const {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return std::nullopt;
        return DatabaseFailure(db, what);
    }

    // A check pragma: every line it returns must be "ok".
    std::optional<Failure> Check(const char* pragma) const {
        Statement check = Prepare(pragma);
        if (!check) return DatabaseFailure(db, "cannot check the file");
        std::string report;
        int rc;
        while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
            const auto line = ColumnText(check.get(), 0);
            if (line == "ok") continue;
            if (!report.empty()) report += "; ";
            if (report.size() < 300) report += line;
        }
        if (rc != SQLITE_DONE) return DatabaseFailure(db, "cannot check the file");
        if (!report.empty()) return Failure{Fault::Damaged, "the check failed: " + report};
        return std::nullopt;
    }

    // The schema version the file says it has (PRAGMA user_version).
    std::optional<int> Version() const {
        Statement version = Prepare("PRAGMA user_version");
        if (!version || sqlite3_step(version.get()) != SQLITE_ROW) return std::nullopt;
        return sqlite3_column_int(version.get(), 0);
    }

    // `summed`: every row must carry the checksum of what it holds.
    std::optional<Failure> Load(Table& table, bool summed) const {
        Statement select = Prepare(summed ? kSelectAll : kSelectAllUnsummed);
        if (!select) return Failure{Fault::Damaged, fmt::format("not a preference store: {}", sqlite3_errmsg(db))};
        int rc;
        while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
            std::string key(ColumnText(select.get(), 0));
            const auto type = ColumnText(select.get(), 1);
            const int storage = sqlite3_column_type(select.get(), 2);
            std::optional<PreferenceValue> value;
            if (type == kTypeInt && storage == SQLITE_INTEGER) {
                const sqlite3_int64 stored = sqlite3_column_int64(select.get(), 2);
                if (stored >= std::numeric_limits<std::int32_t>::min() &&
                    stored <= std::numeric_limits<std::int32_t>::max())
                    value = static_cast<std::int32_t>(stored);
            } else if (type == kTypeFloat && (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)) {
                // float -> double -> float is exact, so the stored double gives back the float.
                value = static_cast<float>(sqlite3_column_double(select.get(), 2));
            } else if (type == kTypeFloat && storage == SQLITE_NULL) {
                value = std::numeric_limits<float>::quiet_NaN();  // see Write()
            } else if (type == kTypeString && storage == SQLITE_TEXT) {
                value = std::string(ColumnText(select.get(), 2));
            }
            // Only this store writes the file, and never such a row: the file is damaged.
            if (!value)
                return Failure{Fault::Damaged,
                               fmt::format("the entry {} does not hold a valid {}", Quoted(key), Quoted(type))};
            if (summed && (sqlite3_column_type(select.get(), 3) != SQLITE_INTEGER ||
                           sqlite3_column_int64(select.get(), 3) != Checksum(key, *value)))
                return Failure{Fault::Damaged, fmt::format("the entry {} does not match its checksum", Quoted(key))};
            table.insert_or_assign(std::move(key), std::move(*value));
        }
        if (rc != SQLITE_DONE) return DatabaseFailure(db, "cannot read the entries");
        return std::nullopt;
    }

    // Adds the checksums to a store from before them, in one transaction.
    std::optional<Failure> AddChecksums(const Table& table) const {
        if (auto failure = Exec("BEGIN IMMEDIATE", "cannot add the checksums")) return failure;
        auto fail = [this] {
            Failure failure = DatabaseFailure(db, "cannot add the checksums");
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return failure;
        };
        if (sqlite3_exec(db, kAddChecksums, nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
        Statement set = Prepare(kSetChecksum);
        if (!set) return fail();
        for (const auto& [key, value] : table) {
            BindText(set.get(), 1, key);
            sqlite3_bind_int64(set.get(), 2, Checksum(key, value));
            const int rc = sqlite3_step(set.get());
            sqlite3_reset(set.get());
            if (rc != SQLITE_DONE) return fail();
        }
        if (sqlite3_exec(db, kSetSummedVersion, nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
        return Exec("COMMIT", "cannot add the checksums");
    }
};

StoreDatabase::StoreDatabase(std::filesystem::path file) : file_(std::move(file)), fileName_(file_.string()) {}

StoreDatabase::~StoreDatabase() = default;

namespace {

// Opens `file` (which exists) and loads it, checking it on the way.
std::optional<Failure> OpenExisting(const std::filesystem::path& file, std::unique_ptr<StoreDatabase::Connection>&,
                                    Table&);
std::optional<Failure> CreateFresh(const std::filesystem::path& file);

}  // namespace

void StoreDatabase::Close() { connection_.reset(); }

// SQLite syncs a log's header before the first commit into a new log, so that a power cut
// cannot mix an old log's frames with a new header's. A log with no header here holds no
// frames to mix: the header is written without that sync (one unchanged page, committed with
// synchronous=OFF), the writer's first commit appends to it, and a save's sync of the log
// makes header and frames durable together. A failure here shows again at the first commit.
// Replaces SQLite's automatic checkpoint: the checkpointer thread does it.
void StoreDatabase::WatchLog() {
    if (!connection_->wal) return;
    sqlite3_wal_hook(
        connection_->db,
        [](void* self, sqlite3*, const char*, int frames) {
            static_cast<StoreDatabase*>(self)->logFrames_ = frames;
            return SQLITE_OK;
        },
        this);
}

void StoreDatabase::StartLog() {
    if (!connection_->wal || FileSize(WithSuffix(file_, "-wal")) >= kLogHeaderBytes) return;
    sqlite3* db = connection_->db;
    const std::string rewrite = fmt::format("PRAGMA user_version = {}", connection_->version);
    sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, rewrite.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
}

bool StoreDatabase::OpenCheckpointer() {
    if (std::exchange(unsynced_, false)) {
        if (const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        SyncDirectory(file_.parent_path());
    }
    if (!connection_->wal) return true;  // a rollback journal syncs at each commit: nothing to do here
    auto c = std::make_unique<Connection>();
    c->wal = true;
    auto fail = [&](std::string_view what) {
        Debug::LogError(fmt::format("Preference store \"{}\": {} ({}); saves are not made durable this run",
                                    fileName_, what, c->db ? sqlite3_errmsg(c->db) : "out of memory"));
        return false;
    };
    if (sqlite3_open_v2(file_.c_str(), &c->db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return fail("cannot open the file for saving");
    sqlite3_extended_result_codes(c->db, 1);
    sqlite3_busy_timeout(c->db, 2000);
    // NORMAL: a checkpoint syncs the WAL before copying it back and the database after.
    // Reading the version opens the WAL, whose file SyncLog() syncs.
    if (c->Exec("PRAGMA synchronous = NORMAL", "") || !c->Version()) return fail("cannot read the file for saving");
    checkpointer_ = std::move(c);
    return true;
}

bool StoreDatabase::SyncLog() {
    if (!connection_->wal) return true;
    if (!checkpointer_) return false;
    sqlite3_file* log = nullptr;
    sqlite3_file_control(checkpointer_->db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (!log || !log->pMethods) return Checkpoint(false);  // no log open: nothing it holds is unsynced
    const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (rc == SQLITE_OK) return true;
    Debug::LogError(fmt::format("Preference store \"{}\": cannot sync \"{}-wal\" (error {}); the values are "
                                "committed but may not survive a power cut",
                                fileName_, fileName_, rc));
    return false;
}

void StoreDatabase::CloseCheckpointer() { checkpointer_.reset(); }

// The connections keep their files open, so an inode seen here cannot be reused by another
// file while the store runs: equal identities mean the same file.
void StoreDatabase::RememberFiles() {
    opened_ = Identify(file_);
    openedLog_ = Identify(WithSuffix(file_, "-wal"));
    openedIndex_ = Identify(WithSuffix(file_, "-shm"));
}

bool StoreDatabase::AtItsPath() const {
    return Identify(file_) == opened_ && (!connection_->wal || Identify(WithSuffix(file_, "-wal")) == openedLog_);
}

std::filesystem::path StoreDatabase::AsideName(std::string_view label) const {
    namespace fs = std::filesystem;
    const std::string stem = file_.stem().string(), extension = file_.extension().string();
    const std::string stamp = UtcStamp();
    for (int n = 1;; ++n) {
        const std::string name = n > 1 ? fmt::format("{}.{}-{}-{}{}", stem, label, stamp, n, extension)
                                       : fmt::format("{}.{}-{}{}", stem, label, stamp, extension);
        const fs::path candidate = file_.parent_path() / name;
        std::error_code error;
        if (!fs::exists(candidate, error) && !fs::exists(WithSuffix(candidate, "-wal"), error)) return candidate;
    }
}

// A copy (VACUUM INTO) rather than the in-memory table: it is exactly what was committed, with
// its checksums and version, and it is read through the checkpointer's connection, off the frame
// thread. The old connections close only once the new file opens, and without a checkpoint:
// closing would otherwise delete the log at the path, which is by then the new file's.
bool StoreDatabase::Recreate() {
    namespace fs = std::filesystem;
    auto fail = [this](std::string_view why) {
        Debug::LogError(fmt::format("Preference store \"{}\" was removed or replaced while open and cannot be "
                                    "written again ({}); what was written this run is not saved",
                                    fileName_, why));
        return false;
    };
    const auto temporary = WithSuffix(file_, ".new");
    auto removeTemporary = [&] {
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(WithSuffix(temporary, suffix), ignored);
    };
    std::error_code error;
    const auto parent = file_.parent_path();
    if (!parent.empty()) {
        fs::create_directories(parent, error);
        if (error)
            return fail(fmt::format("cannot create the directory \"{}\": {}", parent.string(), error.message()));
    }
    removeTemporary();
    const Connection& source = checkpointer_ ? *checkpointer_ : *connection_;
    {
        Statement copy = source.Prepare("VACUUM INTO ?1");
        if (!copy) return fail(sqlite3_errmsg(source.db));
        sqlite3_bind_text(copy.get(), 1, temporary.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(copy.get()) != SQLITE_DONE) {
            const std::string why = sqlite3_errmsg(source.db);
            removeTemporary();
            return fail(why);
        }
    }
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) {
        removeTemporary();
        return fail("cannot sync the copy");
    }

    // Our own leftovers at the path go; anything else there is someone's file and is kept aside.
    std::optional<fs::path> aside;
    const std::pair<const char*, const std::optional<FileIdentity>*> files[] = {
        {"", &opened_}, {"-wal", &openedLog_}, {"-shm", &openedIndex_}};
    for (const auto& [suffix, ours] : files) {
        const auto path = WithSuffix(file_, suffix);
        const auto found = Identify(path);
        if (!found) continue;
        if (found == *ours) {
            if (*suffix) fs::remove(path, error);
            continue;
        }
        if (!aside) aside = AsideName("replaced");
        fs::rename(path, WithSuffix(*aside, suffix), error);
        if (error) {
            removeTemporary();
            return fail(fmt::format("cannot move \"{}\" aside: {}", path.string(), error.message()));
        }
    }
    fs::rename(temporary, file_, error);
    if (error) {
        removeTemporary();
        return fail(error.message());
    }
    SyncDirectory(parent);

    auto reopened = std::make_unique<Connection>();
    Table loaded;
    if (auto failure = OpenExisting(file_, reopened, loaded)) return fail(failure->detail);
    for (auto* old : {&checkpointer_, &connection_})
        if (*old && (*old)->db) sqlite3_db_config((*old)->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    checkpointer_.reset();
    connection_ = std::move(reopened);
    logFrames_ = 0;
    WatchLog();
    StartLog();
    const bool checkpointerOpen = OpenCheckpointer();
    RememberFiles();
    if (aside)
        Debug::LogError(fmt::format("Preference store \"{}\" was replaced while open; what was found there was "
                                    "moved to \"{}\" and the store was written again in its place",
                                    fileName_, aside->string()));
    else
        Debug::LogWarning(fmt::format("Preference store \"{}\" was removed while open; it was written again",
                                      fileName_));
    return checkpointerOpen;
}

std::optional<std::string> StoreDatabase::Open(Table& table) {
    namespace fs = std::filesystem;
    // A sidecar that is not a file is no WAL or shared-memory index of ours; moving it aside
    // lets the database itself open.
    auto setAside = [](const fs::path& from, const fs::path& to) {
        std::error_code error;
        fs::rename(from, to, error);
        return !error;
    };
    auto asideName = [this] { return AsideName("damaged"); };

    auto attempt = [&]() -> std::optional<Failure> {
        std::error_code error;
        if (const auto parent = file_.parent_path(); !parent.empty()) {
            fs::create_directories(parent, error);
            if (error)
                return Failure{FaultOfErrno(error.value()),
                               fmt::format("cannot create the directory \"{}\": {}", parent.string(), error.message())};
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            const auto sidecar = WithSuffix(file_, suffix);
            const auto status = fs::symlink_status(sidecar, error);
            if (error || status.type() == fs::file_type::regular || status.type() == fs::file_type::not_found) continue;
            const auto aside = WithSuffix(asideName(), suffix);
            if (!setAside(sidecar, aside))
                return Failure{Fault::Unavailable, fmt::format("\"{}\" is not a file", sidecar.string())};
            Debug::LogError(fmt::format("Preference store \"{}\": \"{}\" is not a file; it was moved to \"{}\"",
                                        fileName_, sidecar.string(), aside.string()));
        }
        const auto status = fs::status(file_, error);
        if (status.type() == fs::file_type::not_found) {
            if (auto failure = CreateFresh(file_)) return failure;
            unsynced_ = true;
        } else if (status.type() != fs::file_type::regular) {
            return Failure{Fault::Unavailable, "it is not a file"};
        }
        return OpenExisting(file_, connection_, table);
    };

    // Closing the last connection would checkpoint the WAL into the file: a file that failed
    // is closed as it is.
    auto closeAsItIs = [this] {
        if (connection_ && connection_->db)
            sqlite3_db_config(connection_->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        connection_.reset();
    };
    auto failure = attempt();
    if (failure && failure->fault == Fault::Damaged) {
        closeAsItIs();
        table.clear();
        const auto aside = asideName();
        bool moved = setAside(file_, aside);
        for (const char* suffix : {"-wal", "-shm"}) {
            std::error_code error;
            if (moved && fs::exists(WithSuffix(file_, suffix), error))
                moved = setAside(WithSuffix(file_, suffix), WithSuffix(aside, suffix));
        }
        if (moved) {
            unsynced_ = true;
            Debug::LogError(
                fmt::format("Preference store \"{}\" is damaged ({}); it was moved to \"{}\" and a fresh store "
                            "was started",
                            fileName_, failure->detail, aside.string()));
            failure = attempt();
        } else {
            failure->detail += "; it could not be moved aside";
        }
    }
    if (!failure) {
        WatchLog();
        StartLog();
        RememberFiles();
        return std::nullopt;
    }
    closeAsItIs();
    table.clear();
    Debug::LogError(
        fmt::format("Preference store \"{}\": {} ({}); progress is kept in memory only this run and will not be saved",
                    fileName_, Phrase(failure->fault), failure->detail));
    return std::string(Phrase(failure->fault));
}

namespace {

std::optional<Failure> OpenExisting(const std::filesystem::path& file,
                                    std::unique_ptr<StoreDatabase::Connection>& connection, Table& table) {
    const std::uintmax_t walSize = FileSize(WithSuffix(file, "-wal"));
    const std::uintmax_t size = FileSize(file);
    if (size < kSmallestDatabase && walSize == 0)
        return Failure{Fault::Damaged, fmt::format("{} bytes, too short to be a database", size)};

    connection = std::make_unique<StoreDatabase::Connection>();
    auto& c = *connection;
    if (sqlite3_open_v2(file.c_str(), &c.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return DatabaseFailure(c.db, "cannot open the file");
    sqlite3_extended_result_codes(c.db, 1);
    // SQLite falls back to read-only when the file is write-protected: values loaded then
    // could never be saved.
    if (sqlite3_db_readonly(c.db, "main") == 1) return Failure{Fault::ReadOnly, "the file is write-protected"};
    // Another process (a second instance of the game) may hold the write lock briefly.
    sqlite3_busy_timeout(c.db, 2000);

    // quick_check reads every page (structure, not index contents); a preference store is a
    // few pages, so it costs well under a millisecond. A file whose length disagrees with its
    // header gets the full integrity_check; one shorter than its header says lost pages.
    std::string detail;
    const Length length = walSize > 0 ? Length::Matches : CheckLength(file, size, detail);
    if (length == Length::Truncated) return Failure{Fault::Damaged, detail};
    if (auto failure = c.Check(length == Length::Odd ? "PRAGMA integrity_check" : "PRAGMA quick_check")) return failure;
    const auto version = c.Version();
    if (!version) return DatabaseFailure(c.db, "cannot read the file");
    const bool summed = *version >= kSummedVersion;
    c.version = summed ? *version : kSummedVersion;
    // Every row is read before anything is written, so a damaged file is set aside as it was.
    if (auto failure = c.Load(table, summed)) return failure;

    // The first statement that reads the file: a file that is not a database fails here.
    {
        Statement journal = c.Prepare("PRAGMA journal_mode = WAL");
        if (!journal || sqlite3_step(journal.get()) != SQLITE_ROW) return DatabaseFailure(c.db, "cannot read the file");
        c.wal = ColumnText(journal.get(), 0) == "wal";
        if (!c.wal)
            Debug::Log(fmt::format("Preference store \"{}\": WAL mode unavailable, using the \"{}\" journal",
                                   file.string(), ColumnText(journal.get(), 0)));
    }
    if (auto failure = c.Exec("PRAGMA synchronous = NORMAL", "cannot set the synchronous mode")) return failure;

    if (auto failure = c.Exec(kCreateTable, "cannot create the table")) return failure;
    if (!summed)
        if (auto failure = c.AddChecksums(table)) return failure;
    c.upsert = c.Prepare(kUpsert);
    c.deleteOne = c.Prepare(kDeleteOne);
    c.deleteAll = c.Prepare(kDeleteAll);
    c.begin = c.Prepare("BEGIN IMMEDIATE");
    c.commit = c.Prepare("COMMIT");
    c.rollback = c.Prepare("ROLLBACK");
    if (!c.upsert || !c.deleteOne || !c.deleteAll || !c.begin || !c.commit || !c.rollback)
        return Failure{Fault::Damaged, fmt::format("not a preference store: {}", sqlite3_errmsg(c.db))};
    return std::nullopt;
}

std::optional<Failure> CreateFresh(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    const auto temporary = WithSuffix(file, ".new");
    auto removeTemporary = [&] {
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(WithSuffix(temporary, suffix), ignored);
    };
    removeTemporary();  // what an interrupted creation left: it never held a value
    std::optional<Failure> failure;
    {
        StoreDatabase::Connection c;
        if (sqlite3_open_v2(temporary.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return DatabaseFailure(c.db, "cannot create the file");
        sqlite3_extended_result_codes(c.db, 1);
        failure = c.Exec("PRAGMA synchronous = OFF", "cannot create the file");
        if (!failure) failure = c.Exec("PRAGMA journal_mode = WAL", "cannot create the file");
        if (!failure) failure = c.Exec(kCreateTable, "cannot create the table");
        if (!failure) failure = c.Exec(kSetSummedVersion, "cannot create the table");
        if (!failure) failure = c.Exec("PRAGMA wal_checkpoint(TRUNCATE)", "cannot write the file");
    }
    if (failure) {
        removeTemporary();
        return failure;
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) {
        removeTemporary();
        return Failure{FaultOfErrno(error.value()), "cannot create the file: " + error.message()};
    }
    return std::nullopt;
}

}  // namespace

bool StoreDatabase::Commit(const Batch& batch) {
    auto& c = *connection_;
    auto run = [&](sqlite3_stmt* statement) {
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    };
    auto write = [&](std::string_view key, const PreferenceValue& value) {
        sqlite3_stmt* s = c.upsert.get();
        BindText(s, 1, key);
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            BindText(s, 2, kTypeInt);
            sqlite3_bind_int(s, 3, *i);
        } else if (const auto* f = std::get_if<float>(&value)) {
            BindText(s, 2, kTypeFloat);
            // SQLite turns a bound NaN into NULL; bind the NULL explicitly (Load() reads it
            // back as a quiet NaN; a NaN's sign and payload are not kept).
            if (std::isnan(*f))
                sqlite3_bind_null(s, 3);
            else
                sqlite3_bind_double(s, 3, static_cast<double>(*f));
        } else {
            BindText(s, 2, kTypeString);
            BindText(s, 3, std::get<std::string>(value));
        }
        sqlite3_bind_int64(s, 4, Checksum(key, value));
        return run(s);
    };
    bool ok = run(c.begin.get());
    if (ok && batch.clearAll) ok = run(c.deleteAll.get());
    for (auto it = batch.operations.begin(); ok && it != batch.operations.end(); ++it) {
        if (it->second) {
            ok = write(it->first, *it->second);
        } else {
            BindText(c.deleteOne.get(), 1, it->first);
            ok = run(c.deleteOne.get());
        }
    }
    if (ok) ok = run(c.commit.get());
    if (!ok) {
        lastError_ = sqlite3_errmsg(c.db);
        if (!sqlite3_get_autocommit(c.db)) run(c.rollback.get());
    }
    return ok;
}

// TRUNCATE at a save that waits (the quit): afterwards the database file alone holds
// everything, durably, and the -wal file cannot keep the size it grew to; it takes the write
// lock, so it runs only when the writer has nothing to commit. PASSIVE between saves, when the
// log has grown to 1000 pages: it never takes the write lock, so the writer commits on.
bool StoreDatabase::Checkpoint(bool truncate) {
    if (!connection_->wal) return true;
    if (!checkpointer_) return false;
    const int rc = sqlite3_wal_checkpoint_v2(checkpointer_->db, nullptr,
                                             truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE,
                                             nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    if ((rc & 0xff) == SQLITE_BUSY) {
        // Another connection is reading: the rest stays in the WAL, committed and, synced, safe.
        Debug::Log(fmt::format("Preference store \"{}\": checkpoint incomplete (database busy)", fileName_));
        return SyncLog();
    }
    Debug::LogError(
        fmt::format("Preference store \"{}\": checkpoint failed (the values are committed in "
                    "\"{}-wal\"): {}",
                    fileName_, fileName_, sqlite3_errmsg(checkpointer_->db)));
    return false;
}

}  // namespace engine::prefs_detail
