#pragma once
// Damage done to a real database file by the tests, as a crash, a bad disk or
// another program can leave it: a table gone, or the pages after the first
// (the records, and the tables' own pages) overwritten.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace plexa::testing {

// Runs `sql` on the file through a connection of its own; false when it fails.
inline bool sqlExec(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    bool done = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

inline bool dropTable(const std::filesystem::path& file, const std::string& table)
{
    return sqlExec(file, "DROP TABLE \"" + table + "\"");
}

// Moves what the write-ahead log holds into the file, then overwrites every
// page after the first: the schema may still read, the tables do not.
inline bool overwritePages(const std::filesystem::path& file)
{
    if (!sqlExec(file, "PRAGMA wal_checkpoint(TRUNCATE)")) return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    constexpr std::uintmax_t pageSize = 4096;
    if (error || size <= pageSize) return false;
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(static_cast<std::streamoff>(pageSize));
    const std::string garbage(size - pageSize, '\xEE');
    stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    return static_cast<bool>(stream);
}

} // namespace plexa::testing
