// Test support for the database tests of the application core: index databases in the test's temporary
// data folder (made once per test binary and copied, since a new index takes a second or two), a compact
// dump of a database's schema and reference rows, and a log whose lines the tests read back.
#pragma once

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"

#include <memory>
#include <string>
#include <vector>

namespace zu::test {

// The data folder of the running test (inside its temporary ZUFINDER_HOME), ending with '/'.
std::string TestDataFolder();

// Opens the index database of the test's data folder. bFresh: first puts a new database there (version
// 15, as the schema builder makes it; copied from a template made once per process). nullptr on failure.
std::unique_ptr<MLiteDb> OpenTestDb(bool bFresh = true, CLogMgr* pLog = nullptr);

// A log of its own (a new file in the test's data folder) at diagnostics level nLevel, and its text so far.
class CTestLog : public CLogMgr
{
public:
    explicit CTestLog(int nLevel = 2);
    std::string Text() const;
    bool Contains(const std::string& sPart) const { return Text().find(sPart) != std::string::npos; }
};

// One query's rows, each row its columns joined by '|' (NULL as "NULL").
std::vector<std::string> QueryRows(MLiteDb& db, const std::string& sSql);
// The first column of the first row as text ("" for none).
std::string QueryText(MLiteDb& db, const std::string& sSql);
int QueryInt(MLiteDb& db, const std::string& sSql, int nDefault = -999);

// The database's schema and reference rows in a stable text form: every object of sqlite_master but the
// partition objects in name order with its SQL; the partition objects grouped by kind, with "<n>" for
// the partition number, and their count; then the rows of IndexInfo, SysSetting (ids below 1000),
// Extension (by ExtText, ExtID left out), FtsApp, DomainGroup, DomainExt (as ExtText), MaxID and, where it
// still exists, FtsExt.
std::string DumpDb(MLiteDb& db);

// The golden file tests/app/data/<sName>: its text; with ZU_UPDATE_GOLDEN=1 in the environment it is
// first rewritten with sActual (then the comparison passes and the file shows the change to review).
std::string Golden(const std::string& sName, const std::string& sActual);

} // namespace zu::test
