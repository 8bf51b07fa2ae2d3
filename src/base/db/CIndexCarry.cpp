// Carrying the user's settings rows from a replaced index into its successor (see CIndexCarry.h).
#include "base/db/CIndexCarry.h"

#include "base/db/MLiteDb.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace {

// One settings group: its name for the user, the statements that copy it from the old index (attached as
// "old") into the carry file, and the carry file's tables that it fills.
struct Group
{
    const char* pszName;
    const char* pszSaveSql;
    std::vector<const char*> arrTables;
    const char* pszApplySql; // from the carry file (attached as "carry") into the new index
};

const std::vector<Group>& Groups()
{
    static const std::vector<Group> s_groups = {
        {"index paths",
         "CREATE TABLE main.SettingPath AS SELECT IdxPath,IncludeFiles FROM old.SettingPath;",
         {"SettingPath"},
         // An index without any path would index nothing: the defaults stay unless a path was carried.
         "DELETE FROM main.SettingPath WHERE EXISTS(SELECT 1 FROM carry.SettingPath);"
         "INSERT OR IGNORE INTO main.SettingPath(IdxPath,IncludeFiles) SELECT IdxPath,IncludeFiles FROM "
         "carry.SettingPath;"},
        {"omitted paths",
         "CREATE TABLE main.SettingPathOmit AS SELECT IdxPath FROM old.SettingPathOmit;",
         {"SettingPathOmit"},
         "DELETE FROM main.SettingPathOmit;"
         "INSERT OR IGNORE INTO main.SettingPathOmit(IdxPath) SELECT IdxPath FROM carry.SettingPathOmit;"},
        {"domains",
         "CREATE TABLE main.DomainGroup AS SELECT DgID,Grp,Inc FROM old.DomainGroup;"
         "CREATE TABLE main.DomainExt AS SELECT DE.DgID AS DgID,E.ExtText AS ExtText FROM old.DomainExt AS DE "
         "JOIN old.Extension AS E ON E.ExtID=DE.ExtID;",
         {"DomainGroup", "DomainExt"},
         "DELETE FROM main.DomainExt;"
         "DELETE FROM main.DomainGroup;"
         "INSERT INTO main.DomainGroup(DgID,Grp,Inc) SELECT DgID,Grp,Inc FROM carry.DomainGroup;"
         "INSERT OR IGNORE INTO main.Extension(ExtText) SELECT DISTINCT ExtText FROM carry.DomainExt;"
         "INSERT OR IGNORE INTO main.DomainExt(DgID,ExtID) SELECT D.DgID,E.ExtID FROM carry.DomainExt AS D "
         "JOIN main.Extension AS E ON E.ExtText=D.ExtText;"},
        {"extension choices",
         "CREATE TABLE main.Extension AS SELECT ExtText,IsFtsExt,FtsAppID,FtsMaxSizeKb,IsCustomized FROM "
         "old.Extension;",
         {"Extension"},
         "INSERT OR IGNORE INTO main.Extension(ExtText) SELECT ExtText FROM carry.Extension WHERE IsFtsExt=1 OR "
         "IsCustomized=1;"
         "UPDATE main.Extension SET IsFtsExt=(SELECT C.IsFtsExt FROM carry.Extension AS C WHERE "
         "C.ExtText=main.Extension.ExtText) WHERE ExtText IN(SELECT ExtText FROM carry.Extension);"
         "UPDATE main.Extension SET IsCustomized=1,"
         "FtsAppID=(SELECT C.FtsAppID FROM carry.Extension AS C WHERE C.ExtText=main.Extension.ExtText),"
         "FtsMaxSizeKb=(SELECT C.FtsMaxSizeKb FROM carry.Extension AS C WHERE C.ExtText=main.Extension.ExtText) "
         "WHERE ExtText IN(SELECT ExtText FROM carry.Extension WHERE IsCustomized=1);"},
        {"default size limit",
         "CREATE TABLE main.SysSetting AS SELECT SettingID,Value FROM old.SysSetting "
         "WHERE SettingID=3;",
         {"SysSetting"},
         "UPDATE main.SysSetting SET Value=(SELECT Value FROM carry.SysSetting WHERE SettingID=3) WHERE "
         "SettingID=3 AND EXISTS(SELECT 1 FROM carry.SysSetting WHERE SettingID=3);"},
    };
    return s_groups;
}

// A file path as an SQLite URI opened read-only ("file:/a%20b/ZuSl.db?mode=ro").
std::string ReadOnlyUri(const std::string& sPath)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string s = "file:";
    for (unsigned char c : sPath) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '-' || c == '_') {
            s += char(c);
        } else {
            s += '%';
            s += kHex[c >> 4];
            s += kHex[c & 15];
        }
    }
    return s + "?mode=ro";
}

// Runs sSql (several statements); "" on success, else SQLite's message.
std::string Exec(sqlite3* pDb, const std::string& sSql)
{
    char* pszErr = nullptr;
    const int nRc = sqlite3_exec(pDb, sSql.c_str(), nullptr, nullptr, &pszErr);
    std::string sErr;
    if (nRc != SQLITE_OK) {
        sErr = pszErr ? pszErr : sqlite3_errstr(nRc);
        if (sErr.empty()) {
            sErr = sqlite3_errstr(nRc);
        }
    }
    sqlite3_free(pszErr);
    return sErr;
}

// ATTACH DATABASE with the file name bound, never written into the SQL.
std::string Attach(sqlite3* pDb, const std::string& sFile, const char* pszAs)
{
    sqlite3_stmt* pStmt = nullptr;
    const std::string sSql = std::string("ATTACH DATABASE ?1 AS ") + pszAs;
    int nRc = sqlite3_prepare_v2(pDb, sSql.c_str(), -1, &pStmt, nullptr);
    if (nRc == SQLITE_OK) {
        sqlite3_bind_text(pStmt, 1, sFile.c_str(), -1, SQLITE_TRANSIENT);
        nRc = sqlite3_step(pStmt);
        nRc = nRc == SQLITE_DONE ? SQLITE_OK : nRc;
    }
    std::string sErr = nRc == SQLITE_OK ? "" : sqlite3_errmsg(pDb);
    sqlite3_finalize(pStmt);
    return sErr;
}

void RemoveCarryFiles(const std::string& sPath)
{
    for (const char* pszSuffix : {"", "-journal", "-wal", "-shm"}) {
        ::unlink((sPath + pszSuffix).c_str());
    }
}

} // namespace

std::string CIndexCarry::Result::Summary() const
{
    auto Join = [](const std::vector<std::string>& arr) {
        std::string s;
        for (const std::string& sItem : arr) {
            s += (s.empty() ? "" : ", ") + sItem;
        }
        return s;
    };
    std::string s;
    if (!arrCarried.empty()) {
        s = "carried: " + Join(arrCarried);
    }
    if (!arrSkipped.empty()) {
        s += (s.empty() ? "" : "; ") + std::string("not carried: ") + Join(arrSkipped);
    }
    if (!status.sMessage.empty()) {
        s += (s.empty() ? "" : "; ") + status.sMessage;
    }
    return s;
}

CIndexCarry::Result CIndexCarry::Save(const std::string& sDbPath, const std::string& sDataFolder)
{
    Result res;
    const std::string sCarry = FilePath(sDataFolder);
    RemoveCarryFiles(sCarry);
    sqlite3* pDb = nullptr;
    const mode_t nOldMask = ::umask(077);
    int nRc =
        sqlite3_open_v2(sCarry.c_str(), &pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    ::umask(nOldMask);
    if (nRc != SQLITE_OK) {
        res.status = zu::Status::IoError(
            "the carry file " + sCarry + " cannot be made: " + (pDb ? sqlite3_errmsg(pDb) : ""), nRc);
        sqlite3_close_v2(pDb);
        return res;
    }
    // With writable_schema on, SQLite works with the part of a damaged schema that it read before the
    // damage (the statement that met it fails, the next one compiles against that part): the settings
    // tables, made first, are usually in it, even when pages of later tables were cut off.
    std::string sErr = Exec(pDb, "PRAGMA writable_schema=ON");
    if (sErr.empty()) {
        sErr = Attach(pDb, ReadOnlyUri(sDbPath), "old");
    }
    if (sErr.empty()) {
        // A file that is no database at all fails here twice.
        sErr = Exec(pDb, "SELECT 1 FROM old.sqlite_master LIMIT 1");
        if (!sErr.empty()) {
            sErr = Exec(pDb, "SELECT 1 FROM old.sqlite_master LIMIT 1");
        }
    }
    if (!sErr.empty()) {
        res.status = zu::Status::Corrupt("the old index does not read (" + sErr + ")");
        sqlite3_close_v2(pDb);
        RemoveCarryFiles(sCarry);
        return res;
    }
    for (const Group& group : Groups()) {
        // A group is one transaction: a table that fails half-way leaves nothing of the group.
        sErr = Exec(pDb, std::string("BEGIN;") + group.pszSaveSql + "COMMIT;");
        if (sErr.empty()) {
            res.arrCarried.push_back(group.pszName);
        } else {
            Exec(pDb, "ROLLBACK;");
            res.arrSkipped.push_back(std::string(group.pszName) + " (" + sErr + ")");
        }
    }
    Exec(pDb, "DETACH DATABASE old");
    sqlite3_close_v2(pDb);
    ::chmod(sCarry.c_str(), 0600);
    res.status = zu::Status::Success();
    return res;
}

CIndexCarry::Result CIndexCarry::ApplyPending(MLiteDb& db)
{
    Result res;
    const std::string sCarry = FilePath(db.GetDataFolder());
    struct stat st
    {
    };
    if (::stat(sCarry.c_str(), &st) != 0) {
        res.status = zu::Status::NotFound(""); // nothing to carry: not done, no error
        return res;
    }
    if (!db.IsOpen()) {
        res.status = zu::Status::InvalidArgument("the index is not open");
        return res;
    }
    sqlite3* pDb = db.GetHandle();
    // The index's connection takes file names as they stand (no URI form).
    std::string sErr = Attach(pDb, sCarry, "carry");
    std::set<std::string> setTables;
    if (sErr.empty()) {
        sqlite3_stmt* pStmt = nullptr;
        if (sqlite3_prepare_v2(pDb, "SELECT name FROM carry.sqlite_master WHERE type='table'", -1, &pStmt, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(pStmt) == SQLITE_ROW) {
                const unsigned char* p = sqlite3_column_text(pStmt, 0);
                setTables.insert(p ? reinterpret_cast<const char*>(p) : "");
            }
        } else {
            sErr = sqlite3_errmsg(pDb);
        }
        sqlite3_finalize(pStmt);
    }
    if (!sErr.empty()) {
        Exec(pDb, "DETACH DATABASE carry");
        res.status = zu::Status::Corrupt("the carry file " + sCarry + " does not read (" + sErr + ")");
        return res;
    }
    sErr = Exec(pDb, "SAVEPOINT carry_all;");
    for (const Group& group : Groups()) {
        if (!sErr.empty()) {
            break;
        }
        bool bThere = true;
        for (const char* pszTable : group.arrTables) {
            bThere = bThere && setTables.count(pszTable) > 0;
        }
        if (!bThere) {
            res.arrSkipped.push_back(std::string(group.pszName) + " (unreadable in the old index)");
            continue;
        }
        const std::string sGroupErr =
            Exec(pDb, std::string("SAVEPOINT carry_group;") + group.pszApplySql + "RELEASE carry_group;");
        if (sGroupErr.empty()) {
            res.arrCarried.push_back(group.pszName);
        } else {
            Exec(pDb, "ROLLBACK TO carry_group; RELEASE carry_group;");
            res.arrSkipped.push_back(std::string(group.pszName) + " (" + sGroupErr + ")");
        }
    }
    if (sErr.empty()) {
        sErr = Exec(pDb, "RELEASE carry_all;");
    }
    if (!sErr.empty()) {
        Exec(pDb, "ROLLBACK TO carry_all; RELEASE carry_all;");
        Exec(pDb, "DETACH DATABASE carry");
        res.arrCarried.clear();
        res.status = zu::Status::IoError("the carried settings cannot be written (" + sErr + ")");
        return res;
    }
    Exec(pDb, "DETACH DATABASE carry");
    RemoveCarryFiles(sCarry);
    res.status = zu::Status::Success();
    return res;
}
