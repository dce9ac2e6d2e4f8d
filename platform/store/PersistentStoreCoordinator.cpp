/*
 * Opens an SQLite file for an object model and turns store requests into SQL over it. open checks
 * every model name, makes the file and its companion files owner-only, opens the connection
 * without following links, switches to WAL, migrates tables and columns up to the model's version
 * and registers the coordinator to be closed at exit. fetch, count and save build SQL from the
 * model's quoted names, bind every value as a parameter and run cached prepared statements under
 * mutex_, with save wrapping its whole change list in one transaction. After close, every call
 * reports the store as closed.
 */
#include "platform/store/PersistentStoreCoordinator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include <sqlite3.h>

#include "platform/foundation/BoundedJSON.h"
#include "platform/foundation/BusyWait.h"
#include "platform/foundation/SystemLog.h"

namespace platform {

namespace {

// Names go into SQL as quoted identifiers; only plain ones are accepted, so a
// model can never smuggle SQL in.
bool isPlainName(const std::string& name) {
  // A leading digit is refused, so "1a" is not accepted while "a1" and "_a" are.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// No escaping is done, which holds because only names passing isPlainName reach SQL.
std::string quoted(const std::string& name) { return '"' + name + '"'; }

// The SQLite column type used when an attribute's column is added: dates are REAL seconds, and
// JSON is TEXT.
const char* columnType(AttributeType type) {
  switch (type) {
    case AttributeType::integer16:
    case AttributeType::integer32:
    case AttributeType::integer64:
    case AttributeType::boolean:
      return "INTEGER";
    case AttributeType::double_:
    case AttributeType::date:
      return "REAL";
    case AttributeType::string:
    case AttributeType::transformable:
      return "TEXT";
    case AttributeType::binary:
      return "BLOB";
  }
  return "";
}

// The row id column. open refuses an attribute of this name so that no attribute can collide with
// it.
constexpr const char* primaryKey = "\"_pk\"";

// The stores open in the process, closed at its normal end. Never destroyed:
// the end of the process reads them after static objects may be gone.
std::mutex& openStoresMutex() {
  // Allocated once and never freed, so closeAll at exit can still reach them.
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::vector<std::weak_ptr<PersistentStoreCoordinator>>& openStores() {
  static auto* stores = new std::vector<std::weak_ptr<PersistentStoreCoordinator>>;
  return *stores;
}

// Binds the variant by the alternative it holds. SQLITE_TRANSIENT makes SQLite copy text and
// bytes, so the StoreValue may change after binding.
int bind(sqlite3_stmt* statement, int index, const StoreValue& value) {
  struct Binder {
    sqlite3_stmt* statement;
    int index;
    int operator()(std::monostate) const { return sqlite3_bind_null(statement, index); }
    int operator()(std::int64_t v) const { return sqlite3_bind_int64(statement, index, v); }
    int operator()(double v) const { return sqlite3_bind_double(statement, index, v); }
    int operator()(const std::string& v) const {
      return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    int operator()(const StoreData& v) const {
      // An empty StoreData binds a zero-length blob, because data() of an empty vector may be null
      // and a null pointer would bind NULL and read back as no value.
      if (v.empty()) return sqlite3_bind_zeroblob(statement, index, 0);
      return sqlite3_bind_blob64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT);
    }
    int operator()(const nlohmann::json& v) const {
      // JSON is bound as compact text, with invalid UTF-8 replaced rather than thrown on.
      return (*this)(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
  };
  return std::visit(Binder{statement, index}, value);
}

StoreValue column(sqlite3_stmt* statement, int index, AttributeType type) {
  // A NULL column is no value, whatever the attribute type.
  if (sqlite3_column_type(statement, index) == SQLITE_NULL) return {};
  switch (type) {
    case AttributeType::integer16:
    case AttributeType::integer32:
    case AttributeType::integer64:
    case AttributeType::boolean:
      // Integer-like columns are read as int64 through SQLite's own conversion; the 16- and 32-bit
      // clamps are not applied on read.
      return static_cast<std::int64_t>(sqlite3_column_int64(statement, index));
    case AttributeType::double_: return sqlite3_column_double(statement, index);
    case AttributeType::date: {
      // A text or bytes put there by another program is no date (SQLite
      // would read it as 0, or as the number it starts with).
      const int stored = sqlite3_column_type(statement, index);
      if (stored != SQLITE_FLOAT && stored != SQLITE_INTEGER) return {};
      return sqlite3_column_double(statement, index);
    }
    case AttributeType::string: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
      // The text pointer is fetched before its byte count, and the explicit length keeps an
      // embedded NUL from cutting the string.
      return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
    }
    case AttributeType::binary: {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, index));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, index));
      // A zero-length blob gives a null pointer and reads as empty bytes.
      return bytes ? StoreData(bytes, bytes + size) : StoreData{};
    }
    case AttributeType::transformable: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
      // Values are copied and walked by recursion: one nested deeper than
      // any stored reads as no value, as one that is not JSON does. The
      // whole text is read, past any NUL in it.
      auto json = parseBoundedJSON(std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, index))));
      if (!json) return {};
      return std::move(*json);
    }
  }
  return {};
}

const char* sqlOperator(ComparisonOperator op) {
  switch (op) {
    case ComparisonOperator::equal: return " = ?";
    case ComparisonOperator::notEqual: return " != ?";
    case ComparisonOperator::less: return " < ?";
    case ComparisonOperator::lessOrEqual: return " <= ?";
    case ComparisonOperator::greater: return " > ?";
    case ComparisonOperator::greaterOrEqual: return " >= ?";
  }
  // Values outside the enumerators fall back to equality.
  return " = ?";
}

struct Query {
  std::string sql;
  // Each binding points into the request's predicate, so the request must outlive the statement's
  // use; fetch and count bind everything before returning.
  std::vector<const StoreValue*> bindings;
};

std::expected<void, StoreError> appendPredicate(const EntityDescription& entity, const Predicate& predicate, Query& query) {
  // An AND or OR node is wrapped in parentheses and its children are joined recursively: (a = 1 &&
  // b = 2) || c == none gives (("a" = ? AND "b" = ?) OR "c" IS NULL).
  if (predicate.kind() != Predicate::Kind::comparison) {
    const char* joiner = predicate.kind() == Predicate::Kind::conjunction ? " AND " : " OR ";
    query.sql += '(';
    bool first = true;
    for (const auto& sub : predicate.subpredicates()) {
      if (!first) query.sql += joiner;
      first = false;
      if (auto appended = appendPredicate(entity, sub, query); !appended) return appended;
    }
    query.sql += ')';
    return {};
  }
  // The attribute is checked against the model before its name is quoted into the SQL.
  if (entity.attributeIndex(predicate.attribute()) < 0) {
    return std::unexpected(StoreError{"Unknown attribute '" + predicate.attribute() + "' of entity '" + entity.name + "'"});
  }
  query.sql += quoted(predicate.attribute());
  // With no value, equal and not-equal become IS NULL and IS NOT NULL, since = NULL matches
  // nothing in SQL; the ordering operators bind NULL and so match no row.
  const bool noValue = std::holds_alternative<std::monostate>(predicate.value());
  if (noValue && predicate.comparisonOperator() == ComparisonOperator::equal) {
    query.sql += " IS NULL";
  } else if (noValue && predicate.comparisonOperator() == ComparisonOperator::notEqual) {
    query.sql += " IS NOT NULL";
  } else {
    query.sql += sqlOperator(predicate.comparisonOperator());
    query.bindings.push_back(&predicate.value());
  }
  return {};
}

// The FROM, WHERE, ORDER BY and LIMIT clauses of a request.
std::expected<Query, StoreError> clauses(const ManagedObjectModel& model, const FetchRequest& request,
                                         const EntityDescription*& entity) {
  // entity is an out parameter, so callers list the columns of the same entity the clauses used.
  entity = model.entity(request.entityName);
  if (!entity) return std::unexpected(StoreError{"Unknown entity '" + request.entityName + "'"});
  Query query;
  query.sql = " FROM " + quoted(entity->name);
  if (request.predicate) {
    query.sql += " WHERE ";
    if (auto appended = appendPredicate(*entity, *request.predicate, query); !appended) {
      return std::unexpected(appended.error());
    }
  }
  // For entity "Item", equal("name", x), a descending sort on "rank" and a limit of 10, the
  // clauses read: FROM "Item" WHERE "name" = ? ORDER BY "rank" DESC LIMIT 10.
  const char* separator = " ORDER BY ";
  for (const auto& sort : request.sortDescriptors) {
    if (entity->attributeIndex(sort.attribute) < 0) {
      return std::unexpected(StoreError{"Unknown attribute '" + sort.attribute + "' of entity '" + entity->name + "'"});
    }
    query.sql += separator + quoted(sort.attribute) + (sort.ascending ? " ASC" : " DESC");
    separator = ", ";
  }
  // The limit is written into the SQL text as a number, not bound.
  if (request.fetchLimit) query.sql += " LIMIT " + std::to_string(*request.fetchLimit);
  return query;
}

}  // namespace

std::expected<std::shared_ptr<PersistentStoreCoordinator>, StoreError> PersistentStoreCoordinator::open(
    std::shared_ptr<const ManagedObjectModel> model, const std::filesystem::path& file) {
  // Every name is checked before the file is touched; "_pk" is reserved for the row id column.
  for (const auto& entity : model->entities) {
    bool plain = isPlainName(entity.name);
    for (const auto& attribute : entity.attributes) plain = plain && isPlainName(attribute.name) && attribute.name != "_pk";
    if (!plain) return std::unexpected(StoreError{"The model names something that cannot be a column or table: '" + entity.name + "'"});
  }
  // Created here first so that it (and the journal files SQLite derives from
  // it) are readable by the owner only; an existing file and its companion
  // files are brought to that mode, whatever an earlier version left (a file
  // of another owner keeps its mode). A link in the place of the file or of
  // a companion is never followed, here or by SQLite: nothing it points at
  // is made, changed or written. Links on the way to the folder are another
  // matter (a home under a /home that is a link): they are resolved first,
  // since SQLite, told to follow no link, refuses one anywhere on the path.
  // Messages name the file as the caller gave it.
  const auto refused = [](const std::string& path, int error) {
    // ELOOP, which O_NOFOLLOW gives for a link, is reported as a refused link; other errors use
    // the system's text.
    return std::unexpected(StoreError{"Cannot open " + path + ": " +
                                      (error == ELOOP ? std::string("a link, not followed") : std::strerror(error))});
  };
  std::error_code unresolved;
  // Only the folder is resolved, and a bare file name resolves against the working directory. The
  // file name itself is kept as given, so a link in its place meets O_NOFOLLOW instead of being
  // followed.
  const auto folder = std::filesystem::canonical(file.has_parent_path() ? file.parent_path() : ".", unresolved);
  if (unresolved) return std::unexpected(StoreError{"Cannot open " + file.string() + ": " + unresolved.message()});
  const auto resolved = folder / file.filename();
  // Changes the descriptor's mode to 0600 only if it is a regular file, always closes it, and
  // ignores a failed fchmod.
  const auto makePrivate = [](int fd) {
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular) (void)::fchmod(fd, 0600);
    ::close(fd);
    return regular;
  };
  // O_NONBLOCK keeps a FIFO in the file's place from blocking the open; the fstat check in
  // makePrivate then refuses it.
  const int fd = ::open(resolved.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return refused(file.string(), errno);
  if (!makePrivate(fd)) return std::unexpected(StoreError{"Cannot open " + file.string() + ": not a regular file"});
  // Companion files are opened read-only, only to check their type and set their mode.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const auto companion = file.string() + suffix;
    const int companionFd = ::open((resolved.string() + suffix).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // A companion that does not exist yet is skipped.
    if (companionFd < 0 && errno == ENOENT) continue;
    if (companionFd < 0) return refused(companion, errno);
    if (!makePrivate(companionFd)) return std::unexpected(StoreError{"Cannot open " + companion + ": not a regular file"});
  }

  sqlite3* db = nullptr;
  // SQLITE_OPEN_CREATE is not passed because the file was made above. NOMUTEX leaves serialisation
  // to mutex_, and during open no other thread has the coordinator yet.
  if (sqlite3_open_v2(resolved.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    // A link put in the file's place since it was checked is refused by SQLite.
    StoreError error{!db ? "out of memory"
                     : sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK
                         ? "Cannot open " + file.string() + ": a link, not followed"
                         : sqlite3_errmsg(db)};
    // sqlite3_open_v2 can return a connection even when it fails, so it is closed before
    // returning.
    sqlite3_close(db);
    return std::unexpected(error);
  }
  // From here on, any early return drops the only reference, and the destructor closes the
  // connection.
  std::shared_ptr<PersistentStoreCoordinator> coordinator(new PersistentStoreCoordinator(std::move(model), file, db));
  sqlite3_busy_timeout(db, static_cast<int>(kBusyWaitLimit.count()));
  // The first statement reads the file: a file that is not a database fails here.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
    // WAL lets readers go on while one connection writes; synchronous=NORMAL syncs less often than
    // the default in that mode.
    if (auto done = coordinator->execute(pragma); !done) return std::unexpected(done.error());
  }
  if (auto migrated = coordinator->migrate(); !migrated) return std::unexpected(migrated.error());
  {
    std::lock_guard lock(openStoresMutex());
    // Entries of destroyed coordinators are dropped here, so the list does not grow with every
    // open.
    std::erase_if(openStores(), [](const auto& store) { return store.expired(); });
    openStores().push_back(coordinator);
  }
  static std::once_flag closingAtExit;
  // closeAll is registered with atexit once per process, on the first open that succeeds.
  std::call_once(closingAtExit, [] { std::atexit(closeAll); });
  return coordinator;
}

void PersistentStoreCoordinator::close() {
  std::lock_guard lock(mutex_);
  // A second close returns at once.
  if (!db_) return;
  // Statements are finalized first, because sqlite3_close refuses a connection that still has
  // unfinalized statements.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  statements_.clear();
  // The last connection to close checkpoints the log into the file and removes it.
  if (sqlite3_close(db_) != SQLITE_OK) {
    SystemLog::error("Cannot close the database " + file_.string() + ": " + sqlite3_errmsg(db_));
    // sqlite3_close_v2 defers the close until whatever still holds the connection is finished, so
    // db_ can be dropped either way.
    sqlite3_close_v2(db_);
  }
  // A null db_ makes every later fetch, count and save fail through closedError.
  db_ = nullptr;
}

void PersistentStoreCoordinator::closeAll() {
  // Strong references are taken under the registry lock and closed after it is released, so no
  // coordinator's mutex_ is taken while the registry is held, and each one stays alive through its
  // close.
  std::vector<std::shared_ptr<PersistentStoreCoordinator>> stores;
  {
    std::lock_guard lock(openStoresMutex());
    for (const auto& store : openStores()) {
      if (auto open = store.lock()) stores.push_back(std::move(open));
    }
  }
  for (const auto& store : stores) store->close();
}

std::optional<StoreError> PersistentStoreCoordinator::closedError() const {
  if (db_) return std::nullopt;
  return StoreError{"The database " + file_.string() + " is closed"};
}

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model,
                                                       std::filesystem::path file, sqlite3* db)
    : model_(std::move(model)), file_(std::move(file)), db_(db) {}

PersistentStoreCoordinator::~PersistentStoreCoordinator() { close(); }

std::shared_ptr<const EntityDescription> PersistentStoreCoordinator::entity(std::string_view name) const {
  const EntityDescription* entity = model_->entity(name);
  if (!entity) return nullptr;
  // The aliasing constructor shares ownership of the whole model while pointing at one entity, so
  // the entity lives as long as any holder does.
  return std::shared_ptr<const EntityDescription>(model_, entity);
}

StoreError PersistentStoreCoordinator::lastError() const { return StoreError{sqlite3_errmsg(db_)}; }

// sqlite3_exec runs SQL with no parameters, so only fixed text and quoted model names go through
// here.
std::expected<void, StoreError> PersistentStoreCoordinator::execute(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(lastError());
  return {};
}

std::expected<sqlite3_stmt*, StoreError> PersistentStoreCoordinator::statement(const std::string& sql) {
  // Statements are cached by their exact SQL text: a limit of 10 and a limit of 20 make two
  // entries.
  auto found = statements_.find(sql);
  if (found != statements_.end()) {
    // On reuse the statement starts again from its first row, and every parameter reads NULL until
    // it is bound anew.
    sqlite3_reset(found->second);
    sqlite3_clear_bindings(found->second);
    return found->second;
  }
  sqlite3_stmt* statement = nullptr;
  // The explicit length makes exactly sql.size() bytes the statement's text.
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    return std::unexpected(lastError());
  }
  statements_.emplace(sql, statement);
  return statement;
}

std::expected<void, StoreError> PersistentStoreCoordinator::migrate() {
  // user_version holds the model version last migrated to; a new file reads 0.
  auto version = statement("PRAGMA user_version");
  if (!version) return std::unexpected(version.error());
  if (sqlite3_step(*version) != SQLITE_ROW) return std::unexpected(lastError());
  const int stored = sqlite3_column_int(*version, 0);
  // Reset right away so that the cached statement keeps no read open during the migration.
  sqlite3_reset(*version);
  // A file at version 2 opened with a model at 3 is migrated; at 3 or 4 it is left alone, so an
  // older model removes nothing.
  if (stored >= model_->version) return {};

  auto migrateTables = [&]() -> std::expected<void, StoreError> {
    for (const auto& entity : model_->entities) {
      // A new table starts with only the integer primary key, and each attribute is then added as
      // a column.
      auto created = execute("CREATE TABLE IF NOT EXISTS " + quoted(entity.name) + " (" + primaryKey + " INTEGER PRIMARY KEY)");
      if (!created) return created;
      std::set<std::string> columns;
      sqlite3_stmt* info = nullptr;
      const std::string sql = "PRAGMA table_info(" + quoted(entity.name) + ")";
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &info, nullptr) != SQLITE_OK) return std::unexpected(lastError());
      while (sqlite3_step(info) == SQLITE_ROW) {
        // Column 1 of a table_info row is the column's name; the names are collected so that only
        // missing attributes are added.
        columns.insert(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
      }
      sqlite3_finalize(info);
      for (const auto& attribute : entity.attributes) {
        // An existing column keeps its type even if the attribute's type changed in the model.
        if (columns.contains(attribute.name)) continue;
        auto added = execute("ALTER TABLE " + quoted(entity.name) + " ADD COLUMN " + quoted(attribute.name) + " " +
                             columnType(attribute.type));
        if (!added) return added;
      }
    }
    // The version is written inside the same transaction, so a failed migration keeps the old
    // number and runs again on the next open.
    return execute("PRAGMA user_version = " + std::to_string(model_->version));
  };
  // BEGIN IMMEDIATE takes the write lock up front. Every step is CREATE IF NOT EXISTS or the add
  // of a missing column, so a second process repeating the migration after the first commits adds
  // nothing.
  if (auto begun = execute("BEGIN IMMEDIATE"); !begun) return begun;
  if (auto migrated = migrateTables(); !migrated) {
    execute("ROLLBACK");
    return migrated;
  }
  return execute("COMMIT");
}

std::expected<std::vector<PersistentStoreCoordinator::Row>, StoreError> PersistentStoreCoordinator::fetch(
    const FetchRequest& request) {
  const EntityDescription* entity = nullptr;
  auto query = clauses(*model_, request, entity);
  if (!query) return std::unexpected(query.error());
  // Column 0 is the row id and column i+1 is attribute i, the layout the row loop below reads.
  std::string sql = std::string("SELECT ") + primaryKey;
  for (const auto& attribute : entity->attributes) sql += ", " + quoted(attribute.name);
  sql += query->sql;

  // The SQL is built before mutex_ is taken; only the statement cache and the connection need it.
  std::lock_guard lock(mutex_);
  if (auto closed = closedError()) return std::unexpected(*closed);
  auto prepared = statement(sql);
  if (!prepared) return std::unexpected(prepared.error());
  sqlite3_stmt* select = *prepared;
  // Parameters are numbered from 1, in the order appendPredicate met the comparisons.
  for (std::size_t i = 0; i < query->bindings.size(); ++i) bind(select, static_cast<int>(i + 1), *query->bindings[i]);
  std::vector<Row> rows;
  int step;
  while ((step = sqlite3_step(select)) == SQLITE_ROW) {
    Row row;
    // The row loop reads row ids as they are, with no check that the row is complete.
    row.objectID = sqlite3_column_int64(select, 0);
    row.values.reserve(entity->attributes.size());
    for (std::size_t i = 0; i < entity->attributes.size(); ++i) {
      row.values.push_back(column(select, static_cast<int>(i + 1), entity->attributes[i].type));
    }
    rows.push_back(std::move(row));
  }
  // Any result other than SQLITE_DONE ends the read with the connection's error, and the rows read
  // so far are dropped.
  if (step != SQLITE_DONE) {
    StoreError error = lastError();
    sqlite3_reset(select);
    return std::unexpected(error);
  }
  // Resetting ends the statement's read, so no read is held on the file until its next use.
  sqlite3_reset(select);
  return rows;
}

std::expected<std::int64_t, StoreError> PersistentStoreCoordinator::count(const FetchRequest& request) {
  const EntityDescription* entity = nullptr;
  auto query = clauses(*model_, request, entity);
  if (!query) return std::unexpected(query.error());
  // The clauses go in a subquery so that LIMIT bounds the count: 25 matching rows with a limit of
  // 10 count as 10.
  const std::string sql = "SELECT COUNT(*) FROM (SELECT 1" + query->sql + ")";

  std::lock_guard lock(mutex_);
  if (auto closed = closedError()) return std::unexpected(*closed);
  auto prepared = statement(sql);
  if (!prepared) return std::unexpected(prepared.error());
  sqlite3_stmt* select = *prepared;
  for (std::size_t i = 0; i < query->bindings.size(); ++i) bind(select, static_cast<int>(i + 1), *query->bindings[i]);
  if (sqlite3_step(select) != SQLITE_ROW) {
    StoreError error = lastError();
    sqlite3_reset(select);
    return std::unexpected(error);
  }
  // COUNT(*) always yields one row, so a missing row above means an error.
  const std::int64_t count = sqlite3_column_int64(select, 0);
  sqlite3_reset(select);
  return count;
}

std::expected<std::vector<std::int64_t>, StoreError> PersistentStoreCoordinator::save(const std::vector<Change>& changes,
                                                                                      MissingRecord missing) {
  std::lock_guard lock(mutex_);
  if (auto closed = closedError()) return std::unexpected(*closed);
  std::vector<std::int64_t> inserted;

  auto apply = [&](const Change& change) -> std::expected<void, StoreError> {
    const auto& entity = *change.entity;
    std::string sql;
    switch (change.kind) {
      case Change::Kind::insert:
        // A table with no attribute columns has nothing to list, so its new row gets only a new
        // row id.
        if (entity.attributes.empty()) {
          sql = "INSERT INTO " + quoted(entity.name) + " DEFAULT VALUES";
          break;
        }
        sql = "INSERT INTO " + quoted(entity.name) + " (";
        for (std::size_t i = 0; i < entity.attributes.size(); ++i) sql += (i ? ", " : "") + quoted(entity.attributes[i].name);
        sql += ") VALUES (";
        for (std::size_t i = 0; i < entity.attributes.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";
        break;
      case Change::Kind::update:
        // With no columns there is nothing to set, so the update is skipped and never checked
        // against MissingRecord.
        if (entity.attributes.empty()) return {};
        sql = "UPDATE " + quoted(entity.name) + " SET ";
        for (std::size_t i = 0; i < entity.attributes.size(); ++i) sql += (i ? ", " : "") + quoted(entity.attributes[i].name) + " = ?";
        // Parameters 1 to n carry the values in attribute order and parameter n+1 the row id; with
        // two attributes, the id is parameter 3.
        sql += std::string(" WHERE ") + primaryKey + " = ?";
        break;
      case Change::Kind::delete_:
        sql = "DELETE FROM " + quoted(entity.name) + " WHERE " + primaryKey + " = ?";
        break;
    }
    auto prepared = statement(sql);
    if (!prepared) return std::unexpected(prepared.error());
    sqlite3_stmt* write = *prepared;
    int index = 1;
    // change.values is expected to hold one value per attribute in entity order, as
    // ManagedObject::snapshot gives.
    if (change.kind != Change::Kind::delete_) {
      for (const auto& value : change.values) bind(write, index++, value);
    }
    // For a delete, index is still 1, so the id fills the only parameter.
    if (change.kind != Change::Kind::insert) sqlite3_bind_int64(write, index, change.objectID);
    if (sqlite3_step(write) != SQLITE_DONE) {
      StoreError error = lastError();
      sqlite3_reset(write);
      return std::unexpected(error);
    }
    sqlite3_reset(write);
    // Ids are collected in the order of the insert changes, which the caller matches back to its
    // records.
    if (change.kind == Change::Kind::insert) inserted.push_back(sqlite3_last_insert_rowid(db_));
    // sqlite3_changes counts the rows the last statement changed, so 0 means no row had that id.
    if (change.kind == Change::Kind::update && missing == MissingRecord::refused && sqlite3_changes(db_) == 0) {
      return std::unexpected(StoreError{"The record " + std::to_string(change.objectID) + " of '" + entity.name +
                                        "' is no longer in the database"});
    }
    return {};
  };

  // All changes go in one transaction: any failure rolls back every write, and no ids are
  // returned.
  if (auto begun = execute("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
  for (const auto& change : changes) {
    if (auto applied = apply(change); !applied) {
      execute("ROLLBACK");
      return std::unexpected(applied.error());
    }
  }
  // A failed COMMIT, such as one that cannot get its lock within the busy timeout, is rolled back
  // too, so the connection is not left inside a transaction.
  if (auto committed = execute("COMMIT"); !committed) {
    execute("ROLLBACK");
    return std::unexpected(committed.error());
  }
  return inserted;
}

}  // namespace platform
