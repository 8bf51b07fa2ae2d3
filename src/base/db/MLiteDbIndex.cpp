// The index facts of MLiteDb: partitions and their DDL, schema and index state, extensions, settings
// paths, folders and files, SysSetting rows, the loader list file and the dark flag. They rely on the
// schema of base/CIndexSchema.
#include "base/db/MLiteDb.h"

#include "base/db/CIndexSchema.h"
#include "base/db/CSysSettings.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {

// An extension as stored: lower-cased, so ".TXT" and ".txt" are one row.
std::string ExtKey(const std::string& sExt)
{
    return zu::LowerText(sExt);
}

} // namespace

// ---- Partitions -----------------------------------------------------------------------------------

int MLiteDb::Part_LookupTable5(const std::string& sWordOrPattern)
{
    return zu::WordPartition(sWordOrPattern);
}

bool MLiteDb::Part_CrTable4(int nPart)
{
    const std::string sSql = CIndexSchema::PartitionTablesSql(nPart);
    return !sSql.empty() && Exec_NoRowCt(sSql);
}

bool MLiteDb::Part_CrTable_FtsWord4(int nPart)
{
    const std::string sSql = CIndexSchema::PartitionWordTableSql(nPart);
    return !sSql.empty() && Exec_NoRowCt(sSql);
}

bool MLiteDb::Part_CrKeys5(int nPart)
{
    if (nPart < 0 || nPart >= zu::kPartitionCount) {
        return false;
    }
    // One mark serves every partition: the first call writes it, the others find it.
    bool bKeyed = false;
    int nLists = 0;
    if (!WordKeysClustered(bKeyed)) {
        return false;
    }
    if (bKeyed) {
        return true;
    }
    // A statement on the lists fails (and says why) when they are missing.
    return QueryOneInt("SELECT COUNT(*) FROM (SELECT 1 FROM FtsMetaWords LIMIT 1)", nLists) &&
           SysSetting_Update(zu::sys::kWordKeysMade, 1);
}

bool MLiteDb::WordKeysClustered(bool& bClustered)
{
    // From the schema this connection holds: a real FtsMeta is the older layout, whose deferred key is the
    // second column of its primary key.
    int nRows = 0;
    int nFound = 0;
    bClustered = false;
    if (!QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='FtsMeta'", nRows)) {
        return false;
    }
    const bool bOk =
        nRows > 0
            ? QueryOneInt("SELECT COUNT(*) FROM pragma_table_info('FtsMeta') WHERE pk=2 AND name='WordMeta'", nFound)
            : QueryOneInt_i("SELECT COUNT(*) FROM SysSetting WHERE SettingID=?1 AND Value=1", zu::sys::kWordKeysMade,
                            nFound);
    bClustered = bOk && nFound > 0;
    return bOk;
}

bool MLiteDb::Install_CreateIndexes()
{
    return IsOpen();
}

bool MLiteDb::Install_CreateTagIndexes()
{
    return Exec_NoRowCt(CIndexSchema::TagIndexesSql());
}

void MLiteDb::GetWordCount_TableNames4(CStringArray& arr, bool bWordCount)
{
    arr.reserve(arr.size() + std::size_t(zu::kPartitionCount));
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        arr.push_back(bWordCount ? fmt::format("fwc{}", n) : fmt::format("FtsWord_{}", n));
    }
}

// ---- Schema and index state -----------------------------------------------------------------------

bool MLiteDb::IsSchemaComplete()
{
    // Complete once the install made the sound keys: the lists marked made, or, in an index that the patch
    // chain has not brought there yet, FtsMeta clustered on (Part, WordMeta, WordID), its index on (Part,
    // WordMeta) or FtsMeta_<n> by WordMeta of every partition.
    bool bClustered = false;
    int nKey = 0;
    int nOldKeys = 0;
    if (!WordKeysClustered(bClustered) ||
        !QueryOneInt_s("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name=?1", CIndexSchema::kKeyIndexName,
                       nKey)) {
        return false;
    }
    if (bClustered || nKey > 0) {
        return true;
    }
    if (!QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name GLOB 'IDX_FtsMeta_*_WordMeta'",
                     nOldKeys)) {
        return false;
    }
    return nOldKeys >= zu::kPartitionCount;
}

bool MLiteDb::IsInitialIndexComplete()
{
    return IndexStatus() >= 1;
}

int MLiteDb::IndexStatus()
{
    int nStatus = -1;
    QueryOneInt_i("SELECT Value FROM SysSetting WHERE SettingID=?1", zu::sys::kIndexStatus, nStatus);
    return nStatus;
}

// ---- Extensions -----------------------------------------------------------------------------------

int MLiteDb::Get_ExtID(const std::string& sExtWithDot)
{
    int nExtID = 0;
    if (sExtWithDot.empty()) {
        return 0;
    }
    QueryOneInt_s("SELECT ExtID FROM Extension WHERE ExtText=?1", ExtKey(sExtWithDot), nExtID);
    return nExtID;
}

bool MLiteDb::Extension_Insert(const std::string& sExtWithDot)
{
    if (sExtWithDot.empty()) {
        return false;
    }
    MLiteStmtPtr pStmt = StmtGetPtr("INSERT OR IGNORE INTO Extension(ExtText) VALUES(?1)");
    if (!pStmt) {
        return false;
    }
    pStmt->Bind_TextStatic(1, ExtKey(sExtWithDot));
    pStmt->Step_Row();
    if (pStmt->HasError()) {
        return false;
    }
    return Get_ExtID(sExtWithDot) > 0;
}

bool MLiteDb::Add_FtsExt(int nExtID, bool /*bFlag*/)
{
    return StmtExec_i("UPDATE Extension SET IsFtsExt=1 WHERE ExtID=?1", nExtID);
}

bool MLiteDb::Del_FtsExt(int nExtID, bool /*bFlag*/)
{
    return StmtExec_i("UPDATE Extension SET IsFtsExt=0 WHERE ExtID=?1", nExtID);
}

bool MLiteDb::ClearFtsExts()
{
    return Exec_NoRowCt("UPDATE Extension SET IsFtsExt=0");
}

// ---- Settings paths, folders, files ---------------------------------------------------------------

bool MLiteDb::Add_SettingPath(const std::string& sPathQuotesDoubled, bool bInclude)
{
    const std::string sPath = zu::SqlUnquote(sPathQuotesDoubled);
    if (sPath.empty()) {
        return false;
    }
    // Adding a path that is there already sets its include flag and is no failure.
    MLiteStmtPtr pStmt = StmtGetPtr("INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES(?1,?2) "
                                    "ON CONFLICT(IdxPath) DO UPDATE SET IncludeFiles=excluded.IncludeFiles");
    if (!pStmt) {
        return false;
    }
    pStmt->Bind_TextStatic(1, sPath);
    pStmt->Bind_Int(2, bInclude ? 1 : 0);
    pStmt->Step_Row();
    return !pStmt->HasError();
}

bool MLiteDb::Add_SettingPathOmit(const std::string& sNameQuotesDoubled)
{
    const std::string sName = zu::SqlUnquote(sNameQuotesDoubled);
    if (sName.empty()) {
        return false;
    }
    MLiteStmtPtr pStmt = StmtGetPtr("INSERT OR IGNORE INTO SettingPathOmit(IdxPath) VALUES(?1)");
    if (!pStmt) {
        return false;
    }
    pStmt->Bind_TextStatic(1, sName);
    pStmt->Step_Row();
    return !pStmt->HasError();
}

int MLiteDb::QueryPathID(const std::string& sFolder)
{
    // A folder is identified by its exact text: two folders that differ in letter case are two folders.
    int nPathID = -1;
    if (!sFolder.empty()) {
        QueryOneInt_s("SELECT PathID FROM Path WHERE Path=?1", sFolder, nPathID);
    }
    return nPathID;
}

bool MLiteDb::Path_Insert(const std::string& sFolder)
{
    if (sFolder.empty()) {
        return false;
    }
    MLiteStmtPtr pStmt = StmtGetPtr("INSERT INTO Path(PathLower,Path) VALUES(?1,?2)");
    if (!pStmt) {
        return false;
    }
    pStmt->Bind_TextStatic(1, zu::LowerText(sFolder));
    pStmt->Bind_TextStatic(2, sFolder);
    pStmt->Step_Row();
    return !pStmt->HasError();
}

int MLiteDb::Query_FileID(const std::string& sFullPath)
{
    const std::size_t nSlash = sFullPath.rfind('/');
    if (nSlash == std::string::npos || nSlash + 1 >= sFullPath.size()) {
        return -1;
    }
    const std::string sFolder = sFullPath.substr(0, nSlash + 1);
    const std::string sName = sFullPath.substr(nSlash + 1);
    // The lower-cased name lets the (PathID, UriExtTextLower) index find the row; the exact name decides.
    MLiteStmtPtr pStmt = StmtGetPtr("SELECT U.FileID FROM Uri U,Path P WHERE P.Path=?1 AND U.PathID=P.PathID AND "
                                    "U.UriExtTextLower=?2 AND U.UriExtText=?3");
    if (!pStmt) {
        return -1;
    }
    pStmt->Bind_TextStatic(1, sFolder);
    pStmt->Bind_TextStatic(2, zu::LowerText(sName));
    pStmt->Bind_TextStatic(3, sName);
    const int nFileID = pStmt->Step_Row() ? pStmt->GetColumn_Int(0) : -1;
    return nFileID;
}

// ---- SysSetting -----------------------------------------------------------------------------------

namespace {

// Upsert (bReplace) or insert-if-missing of one SysSetting row; the value is bound by the caller.
template <typename BindValue> bool WriteSysSetting(MLiteDb& db, int nID, bool bReplace, BindValue fnBind)
{
    // An insert that finds the row keeps its value (a user's choice survives a later patch).
    MLiteStmtPtr pStmt = db.StmtGetPtr(bReplace ? "INSERT INTO SysSetting(SettingID,Value) VALUES(?1,?2) "
                                                  "ON CONFLICT(SettingID) DO UPDATE SET Value=excluded.Value"
                                                : "INSERT OR IGNORE INTO SysSetting(SettingID,Value) VALUES(?1,?2)");
    if (!pStmt) {
        return false;
    }
    pStmt->Bind_Int(1, nID);
    fnBind(*pStmt);
    pStmt->Step_Row();
    return !pStmt->HasError();
}

} // namespace

bool MLiteDb::SysSetting_Update(int nID, const std::string& sValue)
{
    return WriteSysSetting(*this, nID, true, [&](MLiteStmt& stmt) { stmt.Bind_TextStatic(2, sValue); });
}

bool MLiteDb::SysSetting_Insert(int nID, const std::string& sValue)
{
    return WriteSysSetting(*this, nID, false, [&](MLiteStmt& stmt) { stmt.Bind_TextStatic(2, sValue); });
}

bool MLiteDb::SysSetting_Update(int nID, int nValue)
{
    return WriteSysSetting(*this, nID, true, [&](MLiteStmt& stmt) { stmt.Bind_Int(2, nValue); });
}

bool MLiteDb::SysSetting_Insert(int nID, int nValue)
{
    return WriteSysSetting(*this, nID, false, [&](MLiteStmt& stmt) { stmt.Bind_Int(2, nValue); });
}

// ---- The loader list file -------------------------------------------------------------------------

bool MLiteDb::ExportDatFiles()
{
    return ExportToFile("FtsApp.dat", "SELECT FtsAppID,FtsAppDesc FROM FtsApp ORDER BY FtsAppID");
}

bool MLiteDb::ImportToMap(const std::string& sFileName, CMapStrToInt& map, bool bFlag)
{
    const std::string sPath = ExpFile_BuildPath(sFileName);
    std::ifstream in(sPath, std::ios::binary);
    if (sPath.empty() || !in) {
        if (bFlag) {
            LogLine("ImportToMap, cannot read " + sPath);
        }
        return false;
    }
    // Lines "FtsAppID,caption": the id up to the first comma, the caption is the rest.
    int nRows = 0;
    std::string sLine;
    while (std::getline(in, sLine)) {
        if (!sLine.empty() && sLine.back() == '\r') {
            sLine.pop_back();
        }
        const std::size_t nComma = sLine.find(',');
        if (nComma == std::string::npos || nComma == 0) {
            continue;
        }
        const std::string sId = sLine.substr(0, nComma);
        char* pszEnd = nullptr;
        const long nId = std::strtol(sId.c_str(), &pszEnd, 10);
        if (!pszEnd || *pszEnd != '\0' || nId < INT32_MIN || nId > INT32_MAX) {
            continue;
        }
        map[sLine.substr(nComma + 1)] = static_cast<int>(nId);
        ++nRows;
    }
    if (nRows == 0 && bFlag) {
        LogLine("ImportToMap, no rows in " + sPath);
    }
    return nRows > 0;
}

// ---- Dark flag ------------------------------------------------------------------------------------

bool MLiteDb::GetDarkMode() const
{
    return m_bDarkMode;
}

void MLiteDb::SetDarkMode(bool bDark)
{
    m_bDarkMode = bDark;
}
