/*
 * Builds scans and things from fixed defaults that the history tests assert against, such as code
 * 4abcdefgh, digests t1 and d1 and thing rq:thing:1. Rows are read back through the sqlite3 API
 * itself rather than through the service under test. signIn saves a User, which the history then
 * sees as the signed-in user, and signOut clears whichever user is current.
 */
#pragma once
// Shared pieces of the scan history and scan service tests: scans built by
// hand, signing a user in and out, and rows read back with plain SQL.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/common/User.h"
#include "services/scan/Scan.h"

namespace plexa::testing {

// The workspace defaults to rq:workspace:1. Passing nullopt gives a thing without a workspace,
// which the history reads back as no thing.
inline std::shared_ptr<Thing> makeThing(std::string id, std::optional<std::string> workspace = "rq:workspace:1")
{
    Thing::Attributes attributes;
    attributes.setLocalizedValue("serial", LocalizedValue<std::string>("S-1", {{"fr", "S-1-fr"}}));
    auto thing = Thing::init(std::move(id), std::move(workspace), LocalizedAttribute<std::string>("rq:name", "Pump"),
                             attributes);
    thing->setImage(LocalizedAttribute<std::string>("rq:image", "https://img.test/pump.png"));
    return thing;
}

// Resetting either digest drops the cover URLs and bindings from the scan, since makeScan needs
// both.
struct ScanParts {
    std::string vxcode = "4abcdefgh";
    std::optional<std::string> templateMd5 = "t1";
    std::optional<std::string> designMd5 = "d1";
    std::shared_ptr<Thing> thing = makeThing("rq:thing:1");
    std::optional<ScenarioError> error;
    std::optional<std::string> externalId;
    std::optional<std::string> imageUrl = "https://img.test/q/1?format=png";
};

// A scan with cover fields when both digests are given, none otherwise.
inline std::shared_ptr<Scan> makeScan(const ScanParts& parts, const std::string& base = "https://cdn.test/")
{
    // For example, templateMd5 "t1" with designMd5 nullopt gives no URLs and no "[]" texts, yet
    // the one digest given is still passed to Scan::init.
    const bool cover = parts.templateMd5 && parts.designMd5;
    const auto url = [&](const std::string& file) {
        return cover ? platform::URL::parse(base + file) : std::nullopt;
    };
    return Scan::init(Quorb(parts.vxcode, parts.imageUrl, parts.externalId), url("design.json"), parts.designMd5,
                      url("template.html"), parts.templateMd5, cover ? std::optional<std::string>("[]") : std::nullopt,
                      cover ? std::optional<std::string>("[]") : std::nullopt, parts.thing,
                      std::chrono::system_clock::now(), parts.error);
}

inline std::shared_ptr<User> signIn(const std::string& id)
{
    // The email is the id plus "@test", and every user gets organization "org".
    auto user = User::init(id, id + "@test", std::make_shared<Organization>("org"));
    user->save();
    return user;
}

inline void signOut()
{
    // Does nothing when no user is current.
    if (auto user = User::current()) user->clear();
}

// Every row of a query as texts ("NULL" for no value), columns joined by "|".
inline std::vector<std::string> sqlRows(const std::filesystem::path& file, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // A file that cannot be opened gives no rows. sqlite3_close still releases whatever handle
    // sqlite3_open_v2 may have set.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    // A statement that fails to prepare also gives no rows rather than an error, so a wrong table
    // name shows up only as a mismatch in the test.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i) row += "|";
                const auto* text = sqlite3_column_text(statement, i);
                // SQL NULL comes back as a null pointer and is written "NULL". Numbers come back
                // as their text, for example count(*) as "1".
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

} // namespace plexa::testing
