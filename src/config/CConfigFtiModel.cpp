// The Files page's working sets and their save.
#include "config/CConfigFtiModel.h"

#include "app/CAppSettings.h"
#include "app/CDbPatch.h"
#include "app/CExtMgr.h"
#include "base/db/MLiteDb.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "config/ZuConfigText.h"

#include <fmt/printf.h>

#include <algorithm>

namespace {

// The row key in Save's SysSetting_Update call; the error label "SysSetting 3" there repeats the
// number by hand, so change both together.
constexpr int kSysDefaultSize = 3; // SysSetting: default text-index size limit in KB
// Recorded for ".pdf" by both ToggleGroup and ApplyDefaults, so that ticking the box and choosing
// the defaults select the same indexer.
constexpr int kPdfIndexer = 1000;

// A failed statement's line for the save's error text.
void NoteError(std::string& sErrors, const std::string& sWhat, MLiteDb& db)
{
    sErrors += fmt::sprintf("Extension Error: SQL failed: [%s] %s\r\n", sWhat, db.GetLastErrorText());
}

} // namespace

// The table is built once, and its order matters: m_arrGroupIds is indexed in parallel, and Load,
// ToggleGroup and ApplyDefaults take the last entry as the programming group that drives
// m_bDevelopmentOn. A new group therefore has to go before it. The PDF group is found by its
// control id 1067 instead, so it may move.
const std::vector<CConfigFtiModel::Group>& CConfigFtiModel::Groups()
{
    static const std::vector<Group> s_arr = {
        {1052, "Web Pa&ges", {".htm", ".html"}},
        {1067, "Adobe PD&F", {".pdf"}},
        {1065, "E&xcel", {".xls", ".xlt"}},
        {1059, "&Word", {".docx", ".doc", ".dot"}},
        {1061, "&PowerPoint", {".pot", ".ppt", ".pps"}},
        {1058, "&Text", {".txt"}},
        {1060,
         "&C/C++/C# Programming",
         {".asm", ".c", ".cc", ".cpp", ".cxx", ".cs", ".h", ".hh", ".hpp", ".hxx", ".inc", ".inl", ".mak", ".mk",
          ".nsi"}},
    };
    return s_arr;
}

CConfigFtiModel::CConfigFtiModel(MLiteDb* pDb, CAppSettings* pSettings) : m_pDb(pDb), m_pSettings(pSettings) {}

// Takes two copies of the indexed set: m_setLoaded stays as the baseline, m_setPending takes the
// edits, and Save writes only their difference. Without a database it returns before touching
// anything, m_bLoaded stays as it was, and a model that never loaded makes Save refuse.
bool CConfigFtiModel::Load()
{
    if (!m_pDb) {
        return false;
    }
    m_setPending.clear();
    m_setLoaded.clear();
    if (MLiteStmtPtr pStmt = m_pDb->StmtGetPtr("SELECT ExtID FROM Extension WHERE IsFtsExt=1")) {
        while (pStmt->Step_Row()) {
            m_setLoaded.insert(pStmt->GetColumn_Int(0));
        }
    }
    // Both sets start equal, so a visit without edits gives Save no extension to add or remove.
    m_setPending = m_setLoaded;
    CExtMgr extMgr(m_pDb);
    // One set per group, at the same index as in Groups(). Until this runs the vector is empty,
    // and the range checks in ToggleGroup, IsGroupOn and GroupTip turn every index away.
    m_arrGroupIds.assign(Groups().size(), {});
    for (std::size_t i = 0; i < Groups().size(); ++i) {
        for (const char* pszExt : Groups()[i].arrExts) {
            const int nId = extMgr.GetExtID(pszExt);
            // An extension without a valid id is left out of its group, so it counts neither for
            // the tick nor for the tooltip's percentage.
            if (nId > 0) {
                m_arrGroupIds[i].insert(nId);
            }
        }
    }
    m_nDefaultMaxSizeKb = m_pSettings ? m_pSettings->m_Sys.nDefaultTextMaxKb : kDefaultMaxSizeKb;
    // A stored limit of 0 or less is not usable as a default, because SizeText prints this value
    // for rows whose own size is 0.
    if (m_nDefaultMaxSizeKb <= 0) {
        m_nDefaultMaxSizeKb = kDefaultMaxSizeKb;
    }
    // The second copy is the baseline against which Save detects a change of the option. Without a
    // settings object both are false.
    m_bDownloadOneDrive = m_bOneDriveLoaded = m_pSettings && m_pSettings->m_bIndexDownloadOneDrive;
    // Needs m_arrGroupIds and m_setPending filled above. One indexed extension of the group, say
    // .h alone, is enough to make it true.
    m_bDevelopmentOn = IsGroupOn(Groups().size() - 1);
    m_bLoaded = true;
    return true;
}

// Works on the whole group: switching on adds the ids that were missing, and switching off also
// drops extensions of the group that were added one by one. Nothing reaches the database before
// Save.
void CConfigFtiModel::ToggleGroup(std::size_t nGroup, bool bOn)
{
    if (nGroup >= m_arrGroupIds.size()) {
        return;
    }
    for (int nId : m_arrGroupIds[nGroup]) {
        if (bOn) {
            m_setPending.insert(nId);
        } else {
            m_setPending.erase(nId);
        }
    }
    if (bOn && Groups()[nGroup].nCtrlId == 1067) {
        m_mapIndexer[".pdf"] = kPdfIndexer;
    }
    if (nGroup == Groups().size() - 1) {
        m_bDevelopmentOn = bOn;
    }
}

// Looks at the pending set, so it follows unsaved edits. A group with no known ids counts as off.
bool CConfigFtiModel::IsGroupOn(std::size_t nGroup) const
{
    if (nGroup >= m_arrGroupIds.size()) {
        return false;
    }
    return std::any_of(m_arrGroupIds[nGroup].begin(), m_arrGroupIds[nGroup].end(),
                       [this](int nId) { return m_setPending.count(nId) != 0; });
}

// Splits the group's ids by the pending set, then lists the excluded extensions before the
// included ones. A part without extensions is left out together with its heading.
std::string CConfigFtiModel::GroupTip(std::size_t nGroup) const
{
    if (nGroup >= m_arrGroupIds.size() || !m_pDb) {
        return "";
    }
    std::vector<int> arrIn;
    std::vector<int> arrOut;
    for (int nId : m_arrGroupIds[nGroup]) {
        (m_setPending.count(nId) ? arrIn : arrOut).push_back(nId);
    }
    auto fnList = [this](const std::vector<int>& arr, const char* pszState) -> std::string {
        if (arr.empty()) {
            return "";
        }
        // Builds one numbered placeholder per id, for example "IN(?1,?2,?3)" for three ids; the
        // bind loop below uses the same i + 1 numbering.
        std::string sSql = "SELECT ExtText FROM Extension WHERE ExtID IN(";
        for (std::size_t i = 0; i < arr.size(); ++i) {
            sSql += fmt::sprintf(i == 0 ? "?%d" : ",?%d", static_cast<int>(i + 1));
        }
        sSql += ") ORDER BY ExtText";
        std::string sList;
        if (MLiteStmtPtr pStmt = m_pDb->StmtGetPtr(sSql)) {
            for (std::size_t i = 0; i < arr.size(); ++i) {
                pStmt->Bind_Int(static_cast<int>(i + 1), arr[i]);
            }
            while (pStmt->Step_Row()) {
                sList += "  " + pStmt->GetColumn_Text(0) + "\r\n";
            }
        }
        // Drops the last "\r\n", since the caller's format string ends the text itself.
        if (sList.size() >= 2) {
            sList.resize(sList.size() - 2);
        }
        const bool bOne = arr.size() == 1;
        return fmt::sprintf("\r\n\r\n%s [%d] %s %s:\r\n", bOne ? "This" : "These", static_cast<int>(arr.size()),
                            bOne ? "extension is" : "extensions are", pszState) +
               sList;
    };
    const int nSize = static_cast<int>(m_arrGroupIds[nGroup].size());
    const int nIn = static_cast<int>(arrIn.size());
    std::string sCaption = Groups()[nGroup].pszCaption;
    // The '&' marks the check box's access key and would show in a tooltip: "Web Pa&ges" becomes
    // "Web Pages".
    sCaption.erase(std::remove(sCaption.begin(), sCaption.end(), '&'), sCaption.end());
    // Integer division rounds down: 4 of 15 extensions give 400 / 15 = 26%. The test of nSize
    // avoids a division by zero for a group without ids.
    return fmt::sprintf("Group [%s] currently has [%d%%] of available file types Text Indexed (%d of %d).%s%s\n",
                        sCaption, nSize > 0 ? nIn * 100 / nSize : 0, nIn, nSize, fnList(arrOut, "excluded"),
                        fnList(arrIn, "included"));
}

// Replaces the pending set but keeps m_setLoaded, so Save still writes only what differs from the
// stored state. The flag makes Save clear the customisation marks first.
void CConfigFtiModel::ApplyDefaults()
{
    if (!m_pDb) {
        return;
    }
    m_bDefaultsApplied = true;
    CDbPatch patch(m_pSettings, m_pDb);
    CMapIntToInt setDefaults;
    patch.GetExts_fti(setDefaults);
    m_setPending.clear();
    // Only the keys, the ExtIDs, are used; the mapped values play no part.
    for (const auto& [nId, n] : setDefaults) {
        m_setPending.insert(nId);
    }
    m_mapIndexer[".pdf"] = kPdfIndexer;
    m_nDefaultMaxSizeKb = kDefaultMaxSizeKb;
    // Has to come after the pending set is refilled, because IsGroupOn reads it.
    m_bDevelopmentOn = IsGroupOn(Groups().size() - 1);
}

// Mixes two kinds of change: a missing Extension row is written to the database immediately,
// because the pending set needs its ExtID, while membership, indexer and the size of an existing
// row wait for Save.
std::string CConfigFtiModel::AddExtensions(const std::string& sText, int nFtsAppID, int nMaxSizeKb)
{
    if (!m_pDb) {
        return "";
    }
    std::string sLast;
    for (const std::string& sToken : zu::config::SplitExtensionList(sText)) {
        std::string sExt = zu::LowerText(zu::Trim(sToken));
        if (sExt.empty()) {
            continue;
        }
        // Brings every spelling to the stored form, so " TXT" ends up as ".txt". Get_ExtID and the
        // choice maps are all keyed by this text.
        if (sExt[0] != '.') {
            sExt.insert(sExt.begin(), '.');
        }
        int nId = m_pDb->Get_ExtID(sExt);
        if (nId > 0) {
            // An existing row keeps its stored size until Save, so the new one is held in the map.
            // A new row gets its size with the insert below.
            m_mapMaxSize[sExt] = nMaxSizeKb;
        } else {
            CDbPatch patch(m_pSettings, m_pDb);
            patch.InsertOrUpdateExt(sExt, nFtsAppID, nMaxSizeKb);
            nId = m_pDb->Get_ExtID(sExt);
        }
        // The row could not be created. The token is skipped without a message, and sLast keeps
        // the previous extension that worked.
        if (nId <= 0) {
            continue;
        }
        m_mapIndexer[sExt] = nFtsAppID;
        m_setPending.insert(nId);
        sLast = sExt;
    }
    return sLast;
}

// Compares with Rows(), which already includes unsaved choices, and records only real differences,
// because each map entry makes Save mark the row as customised. For a row at indexer 1000 and size
// 0, a call with 1000 and 512 records the size alone. Ids outside the pending set are ignored.
void CConfigFtiModel::EditExtensions(const std::vector<int>& arrExtIds, int nFtsAppID, int nMaxSizeKb)
{
    for (const Row& row : Rows()) {
        if (std::find(arrExtIds.begin(), arrExtIds.end(), row.nExtID) == arrExtIds.end()) {
            continue;
        }
        if (row.nFtsAppID != nFtsAppID) {
            m_mapIndexer[row.sExt] = nFtsAppID;
        }
        if (row.nMaxSizeKb != nMaxSizeKb) {
            m_mapMaxSize[row.sExt] = nMaxSizeKb;
        }
    }
}

// Touches only the pending set; Save turns the missing ids into Del_FtsExt calls. An id that is
// not in the set is ignored.
void CConfigFtiModel::RemoveExtensions(const std::vector<int>& arrExtIds)
{
    for (int nId : arrExtIds) {
        m_setPending.erase(nId);
    }
}

std::map<int, std::string> CConfigFtiModel::IndexerTexts(const char* pszColumn) const
{
    std::map<int, std::string> map;
    if (m_pDb) {
        // A column name cannot be a bound parameter, so pszColumn is pasted into the SQL. Pass
        // literals only, as both callers do.
        const std::string sSql = std::string("SELECT FtsAppID,") + pszColumn + " FROM FtsApp WHERE FtsAppID>0";
        if (MLiteStmtPtr pStmt = m_pDb->StmtGetPtr(sSql)) {
            while (pStmt->Step_Row()) {
                map[pStmt->GetColumn_Int(0)] = pStmt->GetColumn_Text(1);
            }
        }
    }
    return map;
}

std::map<int, std::string> CConfigFtiModel::Indexers() const
{
    return IndexerTexts("FtsAppDesc");
}

std::map<int, std::string> CConfigFtiModel::IndexerOverviews() const
{
    return IndexerTexts("FtsAppOverview");
}

// Shows the list as it would look after Save: stored rows of the pending ids, overlaid with the
// indexer and size choices made so far.
std::vector<CConfigFtiModel::Row> CConfigFtiModel::Rows() const
{
    std::vector<Row> arr;
    if (!m_pDb || m_setPending.empty()) {
        return arr;
    }
    const std::map<int, std::string> mapIndexers = Indexers();
    std::string sIds;
    for (int nId : m_setPending) {
        sIds += (sIds.empty() ? "" : ",") + std::to_string(nId);
    }
    MLiteStmtPtr pStmt =
        m_pDb->StmtGetPtr("SELECT ExtID,ExtText,FtsAppID,FtsMaxSizeKb FROM Extension WHERE ExtID IN(" + sIds + ")");
    if (!pStmt) {
        return arr;
    }
    while (pStmt->Step_Row()) {
        Row row;
        row.nExtID = pStmt->GetColumn_Int(0);
        row.sExt = pStmt->GetColumn_Text(1);
        row.nFtsAppID = pStmt->GetColumn_Int(2);
        row.nMaxSizeKb = pStmt->GetColumn_Int(3);
        // The maps are keyed by extension text, not by id, so the stored text must match the key
        // exactly.
        if (auto it = m_mapIndexer.find(row.sExt); it != m_mapIndexer.end()) {
            row.nFtsAppID = it->second;
        }
        if (auto it = m_mapMaxSize.find(row.sExt); it != m_mapMaxSize.end()) {
            row.nMaxSizeKb = it->second;
        }
        // Must follow the indexer override, or the description would belong to the stored indexer.
        // An id without an FtsApp entry leaves the text empty.
        if (auto it = mapIndexers.find(row.nFtsAppID); it != mapIndexers.end()) {
            row.sIndexer = it->second;
        }
        arr.push_back(row);
    }
    std::sort(arr.begin(), arr.end(), [](const Row& a, const Row& b) { return a.sExt < b.sExt; });
    return arr;
}

// With a default of 8192, a size of 0 gives "8192 KB", 512 gives "512 KB (Custom)" and -1 gives
// "N/A".
std::string CConfigFtiModel::SizeText(int nMaxSizeKb) const
{
    if (nMaxSizeKb < 0) {
        return "N/A";
    }
    if (nMaxSizeKb == 0) {
        return fmt::sprintf("%d KB", m_nDefaultMaxSizeKb);
    }
    return fmt::sprintf("%d KB (Custom)", nMaxSizeKb);
}

// Carries on after a failed statement so that sErrors lists every failure. The return value says
// whether extension changes were attempted, not whether they succeeded; success is judged by
// sErrors.
bool CConfigFtiModel::Save(std::string& sErrors)
{
    // Cleared first, so that after a refused save ApplySettings and ExportFile do nothing.
    m_bSaved = false;
    if (!m_bLoaded || !m_pDb) {
        return false;
    }
    MLiteDb& db = *m_pDb;
    m_bChanged = false;
    // Has to run before the updates below, which set IsCustomized=1 again for the chosen
    // extensions. ApplyDefaults also puts ".pdf" in m_mapIndexer, so this path ends with
    // m_bChanged set.
    if (m_bDefaultsApplied && !db.Exec_NoRowCt("UPDATE Extension SET IsCustomized=0")) {
        NoteError(sErrors, "UPDATE Extension SET IsCustomized=0", db);
    }
    // The two loops write the set difference. With {1,2,3} loaded and {2,3,5} pending, this one
    // adds 5 and the next one removes 1.
    for (int nId : m_setPending) {
        if (m_setLoaded.count(nId) == 0) {
            if (!db.Add_FtsExt(nId, true)) {
                NoteError(sErrors, fmt::sprintf("text index ExtID %d", nId), db);
            }
            m_bChanged = true;
        }
    }
    for (int nId : m_setLoaded) {
        if (m_setPending.count(nId) == 0) {
            if (!db.Del_FtsExt(nId, true)) {
                NoteError(sErrors, fmt::sprintf("no text index for ExtID %d", nId), db);
            }
            m_bChanged = true;
        }
    }
    auto fnUpdate = [&](const char* pszSql, const std::string& sExt, int nValue) {
        MLiteStmtPtr pStmt = db.StmtGetPtr(pszSql);
        bool bOk = false;
        if (pStmt) {
            pStmt->Bind_Int(1, nValue);
            pStmt->Bind_TextStatic(2, sExt);
            pStmt->Step_Row();
            // An UPDATE returns no row, so the result of Step_Row tells nothing about success;
            // HasError does.
            bOk = !pStmt->HasError();
        }
        if (!bOk) {
            NoteError(sErrors, pszSql, db);
        }
        m_bChanged = true;
    };
    for (const auto& [sExt, nApp] : m_mapIndexer) {
        fnUpdate("UPDATE Extension SET IsCustomized=1,FtsAppID=?1 WHERE ExtText=?2", sExt, nApp);
    }
    for (const auto& [sExt, nKb] : m_mapMaxSize) {
        fnUpdate("UPDATE Extension SET IsCustomized=1,FtsMaxSizeKb=?1 WHERE ExtText=?2", sExt, nKb);
    }
    // The doubled percent sign comes out of sprintf as the single LIKE wildcard. This statement
    // runs on every save and does not set m_bChanged, which stands for table Extension alone.
    const std::string sDev =
        fmt::sprintf("UPDATE DomainGroup SET Inc=%d WHERE Grp LIKE 'Development%%'", m_bDevelopmentOn ? 1 : 0);
    if (!db.Exec_NoRowCt(sDev)) {
        NoteError(sErrors, sDev, db);
    }
    const int nDefault = m_nDefaultMaxSizeKb < 0 ? kDefaultMaxSizeKb : m_nDefaultMaxSizeKb;
    if (!db.SysSetting_Update(kSysDefaultSize, nDefault)) {
        NoteError(sErrors, "SysSetting 3", db);
    }
    m_bOneDriveChanged = m_bDownloadOneDrive != m_bOneDriveLoaded;
    // True only for a switch from off to on; switching off sets m_bOneDriveChanged alone.
    m_bOneDriveEnabled = m_bOneDriveChanged && m_bDownloadOneDrive;
    // Means that the save ran through, even with lines in sErrors. The caller has to check the
    // transaction's result before it calls ApplySettings or ExportFile.
    m_bSaved = true;
    return m_bChanged;
}

void CConfigFtiModel::ApplySettings()
{
    if (!m_bSaved || !m_pSettings) {
        return;
    }
    // Uses the same fallback as Save, so the settings object and the stored default agree.
    m_pSettings->m_Sys.nDefaultTextMaxKb = m_nDefaultMaxSizeKb < 0 ? kDefaultMaxSizeKb : m_nDefaultMaxSizeKb;
    m_pSettings->m_bIndexDownloadOneDrive = m_bDownloadOneDrive;
}

bool CConfigFtiModel::ExportFile(std::string& sErrors)
{
    // With no save there is nothing to export, which counts as success and adds no error.
    if (!m_bSaved || !m_pDb) {
        return true;
    }
    if (!m_pDb->ExportToFile(kExtFile, "SELECT IsFtsExt,FtsAppID,FtsMaxSizeKb,ExtText from Extension WHERE "
                                       "IsCustomized=1 order by ExtText")) {
        sErrors += fmt::sprintf("Extension Error: the file %s could not be written\r\n", kExtFile);
        return false;
    }
    return true;
}
