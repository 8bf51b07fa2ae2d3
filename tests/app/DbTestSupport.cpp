// Test databases, dumps and golden files of the application core's database tests.
#include "DbTestSupport.h"

#include "base/db/CIndexSchema.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace zu::test {

namespace fs = std::filesystem;

namespace {

// A new database made once per test binary, copied into each test's data folder. Once made, its file is
// unlinked and kept open, so nothing is left behind however the binary ends.
class CTemplateDb
{
public:
    // Runs at process exit, since the object is a static. The file has no name left by then, so
    // closing the descriptor is what frees its disk space.
    ~CTemplateDb()
    {
        if (m_nFd >= 0) {
            close(m_nFd);
        }
    }
    // The path to copy the template from ("" when it could not be made).
    std::string File()
    {
        // One attempt is made per process. If it fails, m_bTried stops later calls from repeating
        // the slow creation, and they get "" at once.
        if (m_nFd < 0 && !m_bTried) {
            m_bTried = true;
            Make();
        }
        // On Linux this path reaches the open file although its name is gone. Opening it starts a
        // new read position at 0, so each copy reads the whole template. It works only in this
        // process and while m_nFd stays open.
        return m_nFd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(m_nFd);
    }

private:
    void Make()
    {
        // mkdtemp overwrites the six X characters in place, so it needs this writable string and
        // leaves the real folder name in it.
        std::string sFolder = (fs::temp_directory_path() / "zu-dbtemplate-XXXXXX").string();
        if (!mkdtemp(sFolder.data())) {
            return;
        }
        sFolder += "/";
        CIndexSchema::Register();
        {
            // The inner block destroys db before the folder is removed below.
            MLiteDb db;
            if (db.PreOpen(sFolder, false, "zu-finder") && db.Open(true)) {
                db.Close(nullptr, false);
                const std::string sFile = sFolder + MLiteDbCore::kDbFileName;
                // The last connection's close has written the WAL back and removed it.
                if (!fs::exists(sFile + "-wal")) {
                    // Only the main file is copied later, and a remaining WAL could hold pages it
                    // lacks. In that case m_nFd stays -1 and File returns "". O_CLOEXEC keeps
                    // programs started by a test from inheriting the descriptor.
                    m_nFd = open(sFile.c_str(), O_RDONLY | O_CLOEXEC);
                }
            }
        }
        // Reached after success and failure alike. The open descriptor keeps the file's content
        // alive after its name is deleted, and the error_code form keeps a failed cleanup from
        // throwing.
        std::error_code ec;
        fs::remove_all(sFolder, ec);
    }

    int m_nFd = -1;
    bool m_bTried = false;
};

CTemplateDb& Template()
{
    // Built on first use, so a test binary that never asks for a fresh database does not pay for a
    // template.
    static CTemplateDb s_template;
    return s_template;
}

} // namespace

std::string TestDataFolder()
{
    return zu::DataFolder();
}

std::unique_ptr<MLiteDb> OpenTestDb(bool bFresh, CLogMgr* pLog)
{
    CIndexSchema::Register();
    const std::string sFolder = TestDataFolder();
    // With bFresh false the files are left alone, so a test can reopen a database it has changed
    // and closed.
    if (bFresh) {
        const std::string sTemplate = Template().File();
        if (sTemplate.empty()) {
            return nullptr;
        }
        std::error_code ec;
        const std::string sDb = sFolder + MLiteDbCore::kDbFileName;
        // The side files must go together with the main file, because SQLite would take a leftover
        // -wal as belonging to the new copy. Errors here are ignored: copy_file sets ec anew, and
        // only its result is checked.
        for (const char* pszSuffix : {"", "-wal", "-shm"}) {
            fs::remove(sDb + pszSuffix, ec);
        }
        fs::copy_file(sTemplate, sDb, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            return nullptr;
        }
    }
    auto pDb = std::make_unique<MLiteDb>();
    pDb->SetLogMgr(pLog);
    if (!pDb->PreOpen(sFolder, false, "zu-finder") || !pDb->Open(true)) {
        return nullptr;
    }
    return pDb;
}

CTestLog::CTestLog(int nLevel)
{
    // The counter gives each log of the process its own name (TestLog1, TestLog2), so two logs in
    // one test do not share a file.
    static int s_nLogs = 0;
    Init(TestDataFolder() + "Logs/", TestDataFolder(), "", "TestLog" + std::to_string(++s_nLogs));
    ShowDiag(nLevel);
}

std::string CTestLog::Text() const
{
    // The file is read again on each call, so Contains sees lines added since the previous check.
    return ReadFile(GetLogFile());
}

std::vector<std::string> QueryRows(MLiteDb& db, const std::string& sSql)
{
    std::vector<std::string> arrRows;
    MLiteStmtPtr pStmt = db.StmtGetPtr(sSql);
    if (!pStmt) {
        // Marks the running test as failed but lets it go on with an empty result, so a mistyped
        // query is not mistaken for one without rows.
        ADD_FAILURE() << "does not prepare: " << sSql << ": " << db.GetLastErrorText();
        return arrRows;
    }
    while (pStmt->Step_Row()) {
        std::string sRow;
        for (int i = 0; i < pStmt->GetColumnCount(); ++i) {
            if (i > 0) {
                sRow += '|';
            }
            // Values are not escaped: a text "NULL" looks like a real NULL, and a '|' inside a
            // value looks like a column border.
            sRow += pStmt->GetColumn_IsNull(i) ? std::string("NULL") : pStmt->GetColumn_Text(i);
        }
        arrRows.push_back(sRow);
    }
    return arrRows;
}

std::string QueryText(MLiteDb& db, const std::string& sSql)
{
    const auto arrRows = QueryRows(db, sSql);
    // The whole first row is returned, so sSql should select a single column; two columns would
    // come back as "a|b".
    return arrRows.empty() ? std::string() : arrRows.front();
}

int QueryInt(MLiteDb& db, const std::string& sSql, int nDefault)
{
    int n = nDefault;
    // The result of the call is not looked at; n starts as nDefault, which remains if no value is
    // written to it.
    db.QueryOneInt(sSql, n);
    return n;
}

namespace {

// No entry is the beginning of another, so at most one can match at a given position and their
// order does not matter.
const char* const s_arrPartPrefixes[] = {"UDX_FtsWord_", "IDX_FtsMeta_", "IDX_fwc", "FtsMeta_", "FtsWord_", "fwc"};

// For a partition object's name ("IDX_FtsMeta_12_WordID"): true, its number and the name with "<n>".
bool SplitPartName(const std::string& sName, std::string& sNumber, std::string& sGeneric)
{
    for (const char* pszPrefix : s_arrPartPrefixes) {
        const std::string sPrefix = pszPrefix;
        if (sName.compare(0, sPrefix.size(), sPrefix) != 0) {
            continue;
        }
        std::size_t nEnd = sPrefix.size();
        while (nEnd < sName.size() && std::isdigit(static_cast<unsigned char>(sName[nEnd]))) {
            ++nEnd;
        }
        // At least one digit is required, followed by the end of the name or '_'.
        // "IDX_FtsMeta_12_WordID" has a 12-character prefix and nEnd stops at 14, giving "12" and
        // "IDX_FtsMeta_<n>_WordID". A name such as "fwc12x" is not taken as a partition.
        if (nEnd == sPrefix.size() || (nEnd < sName.size() && sName[nEnd] != '_')) {
            continue;
        }
        sNumber = sName.substr(sPrefix.size(), nEnd - sPrefix.size());
        sGeneric = sPrefix + "<n>" + sName.substr(nEnd);
        return true;
    }
    return false;
}

// sSql with white space runs as one blank and, unless sNumber is empty, every partition name of that number
// written with "<n>".
std::string GenericSql(const std::string& sSql, const std::string& sNumber)
{
    std::string sOut;
    for (std::size_t i = 0; i < sSql.size();) {
        if (std::isspace(static_cast<unsigned char>(sSql[i]))) {
            sOut += ' ';
            while (i < sSql.size() && std::isspace(static_cast<unsigned char>(sSql[i]))) {
                ++i;
            }
            continue;
        }
        bool bReplaced = false;
        for (const char* pszPrefix : s_arrPartPrefixes) {
            if (sNumber.empty()) {
                break;
            }
            const std::string sName = std::string(pszPrefix) + sNumber;
            // A match must begin a name: in "IDX_FtsMeta_12" the inner "FtsMeta_12" follows '_'
            // and is not matched by itself. The digit check after the number keeps "FtsMeta_12"
            // from matching inside "FtsMeta_123".
            const bool bStartsName =
                i == 0 || !(std::isalnum(static_cast<unsigned char>(sSql[i - 1])) || sSql[i - 1] == '_');
            const std::size_t nAfter = i + sName.size();
            if (bStartsName && sSql.compare(i, sName.size(), sName) == 0 &&
                (nAfter >= sSql.size() || !std::isdigit(static_cast<unsigned char>(sSql[nAfter])))) {
                sOut += std::string(pszPrefix) + "<n>";
                i = nAfter;
                bReplaced = true;
                break;
            }
        }
        if (!bReplaced) {
            sOut += sSql[i++];
        }
    }
    return sOut;
}

} // namespace

std::string DumpDb(MLiteDb& db)
{
    std::string sOut = "-- sqlite_master (partition objects grouped, <n> = 0..997)\n";
    std::map<std::string, std::pair<std::string, int>> mapGroups; // "type name<n>" -> (sql, count)
    MLiteStmtPtr pStmt = db.StmtGetPtr("SELECT type,name,IFNULL(sql,'') FROM sqlite_master ORDER BY type,name");
    while (pStmt && pStmt->Step_Row()) {
        const std::string sType = pStmt->GetColumn_Text(0);
        const std::string sName = pStmt->GetColumn_Text(1);
        const std::string sSql = pStmt->GetColumn_Text(2);
        std::string sNumber;
        std::string sGenericName;
        if (SplitPartName(sName, sNumber, sGenericName)) {
            // With its number replaced, the SQL of one partition can be compared with that of the
            // next, so a whole kind of object shrinks to one line with a count.
            const std::string sGeneric = GenericSql(sSql, sNumber);
            auto& group = mapGroups[sType + " " + sGenericName];
            // A new map entry starts with count 0, which marks the first partition of its kind;
            // its SQL becomes the sample the others are compared with.
            if (group.second == 0) {
                group.first = sGeneric;
            } else if (group.first != sGeneric) {
                group.first = "(differs between partitions) " + group.first;
            }
            ++group.second;
            continue;
        }
        // One line per object: runs of white space (the layout of the DDL) read as one blank.
        sOut += sType + " " + sName + ": " + GenericSql(sSql, "") + "\n";
    }
    pStmt.reset();
    // The map iterates in key order, which keeps these lines stable from run to run.
    for (const auto& [sKey, group] : mapGroups) {
        sOut += sKey + " x" + std::to_string(group.second) + ": " + group.first + "\n";
    }

    auto addRows = [&](const std::string& sTitle, const std::string& sSql) {
        sOut += "-- " + sTitle + "\n";
        for (const std::string& sRow : QueryRows(db, sSql)) {
            sOut += sRow + "\n";
        }
    };
    addRows("IndexInfo", "SELECT * FROM IndexInfo");
    addRows("SysSetting", "SELECT SettingID,Value,typeof(Value) FROM SysSetting WHERE SettingID<1000 ORDER BY 1");
    // Every column but the id, by name, so the dump reads the same for every column order.
    std::string sExtColumns;
    for (const std::string& sCol : QueryRows(db, "SELECT name FROM pragma_table_info('Extension') ORDER BY name")) {
        // ExtID is left out because the ids depend on the order of insertion; rows are sorted and
        // identified by ExtText instead.
        if (sCol != "ExtID") {
            sExtColumns += (sExtColumns.empty() ? "" : ",") + sCol;
        }
    }
    sOut += "-- Extension columns " + sExtColumns + "\n";
    addRows("Extension", "SELECT " + sExtColumns + " FROM Extension ORDER BY ExtText");
    addRows("FtsApp", "SELECT FtsAppID,FtsAppDesc,FtsAppOverview FROM FtsApp ORDER BY FtsAppID");
    addRows("DomainGroup", "SELECT DgID,Grp,Inc FROM DomainGroup ORDER BY DgID");
    addRows("DomainExt", "SELECT D.DgID,E.ExtText FROM DomainExt D JOIN Extension E ON E.ExtID=D.ExtID "
                         "ORDER BY D.DgID,E.ExtText");
    // The table is looked up first because QueryRows would fail the test if it did not exist.
    if (QueryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='MaxID'") > 0) {
        addRows("MaxID", "SELECT * FROM MaxID");
    }
    if (QueryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='FtsExt'") > 0) {
        addRows("FtsExt", "SELECT E.ExtText FROM FtsExt F JOIN Extension E ON E.ExtID=F.ExtID ORDER BY 1");
    }
    return sOut;
}

std::string Golden(const std::string& sName, const std::string& sActual)
{
    const std::string sPath = std::string(ZU_APP_TEST_DATA) + "/" + sName;
    const char* pszUpdate = std::getenv("ZU_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the file; any other setting just reads it.
    if (pszUpdate && std::string(pszUpdate) == "1") {
        WriteFile(sPath, sActual);
    }
    return ReadFile(sPath);
}

} // namespace zu::test
