// The settings object: the value table with defaults and clamps, load and save against the registry
// store, the single-value writers and re-readers, the folders and the domain maps.
#include "app/CAppSettings.h"

#include "app/CAppDbTasks.h"
#include "app/CProcessLauncher.h"
#include "app/CReg.h"
#include "base/db/MLiteDb.h"
#include "base/util/CBrowseRequest.h"
#include "base/util/CUserMessage.h"
#include "base/util/ZuVersion.h"
#include "platform/ZuPaths.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

int ClampSliderPos(int n)
{
    // Only a lower bound applies here: a stored 100 becomes 302, while a large value passes
    // unchanged because no window width is known at load.
    return std::max(n, 302);
}
int ClampNotNegative(int n)
{
    return std::max(n, 0);
}
int ClampFontSize(int n)
{
    return std::clamp(n, 7, 18);
}
int ClampAutoWordsNum(int n)
{
    return std::clamp(n, 4, 40);
}
int ClampAutoSearchNum(int n)
{
    return std::clamp(n, 50, 300);
}
int ClampAutoSpeed(int n)
{
    return std::clamp(n, 0, 4);
}
int ClampMode(int n)
{
    // Only two modes survive loading: 0 stays 0, and everything else, such as 1, 2 or -5, becomes
    // 3.
    return n == 0 ? 0 : 3;
}
int ClampOptMaxRows2(int n)
{
    return std::clamp(n, 100, 200000);
}

// The version text before its second '.': "26.0" of "26.0.0.0".
std::string ShortVersion(const std::string& sVersion)
{
    size_t nDot = sVersion.find('.');
    nDot = nDot == std::string::npos ? nDot : sVersion.find('.', nDot + 1);
    return sVersion.substr(0, nDot);
}

} // namespace

// One saved number or flag of the value table: its registry name, its member, its default at load and the
// clamp that load applies.
struct CAppSettings::SavedValue
{
    // Exactly one of the two member pointers is set in each row, and that choice tells Load and
    // GetSaved whether the row is a number or a flag. A null fnClamp means the stored number is
    // taken as it is; flags never go through a clamp.
    const char* pszName;
    int CAppSettings::*pnValue; // a number, or nullptr for a flag
    bool CAppSettings::*pbValue;
    int nDefault;
    int (*fnClamp)(int);
};

// A row's position here is also its index in m_Snapshot, so both must keep the same order and
// length. A new row needs kSavedCount raised with it: too many rows do not compile, and too few
// would leave a row with a null name that Load passes to strcmp.
const CAppSettings::SavedValue* CAppSettings::SavedValues()
{
    using S = CAppSettings;
    static const SavedValue s_values[kSavedCount] = {
        {"SliderPos", &S::m_nSliderPos, nullptr, 330, ClampSliderPos},
        {"ResultsViewerSplit", &S::m_nResultsViewerSplit, nullptr, 0, ClampNotNegative},
        {"SrchPgDomSel", &S::m_nSrchPgDomSel, nullptr, -1, nullptr},
        {"AutoIndex", nullptr, &S::m_bAutoIndex, 0, nullptr},
        {"LineNum", &S::m_nLineNum, nullptr, 0, nullptr},
        {"WordWrap", &S::m_nWordWrap, nullptr, 1, nullptr},
        {"PrettyPrint", &S::m_nPrettyPrint, nullptr, 0, nullptr},
        {"Opacity", &S::m_nOpacity, nullptr, 100, nullptr},
        {"AutoWords", nullptr, &S::m_bAutoWords, 1, nullptr},
        {"ReindexModFirst", nullptr, &S::m_bReindexModFirst, 1, nullptr},
        {"FontSize", &S::m_nFontSize, nullptr, 13, ClampFontSize},
        {"AutoWordsNum", &S::m_nAutoWordsNum, nullptr, 20, ClampAutoWordsNum},
        {"AutoSearchNum", &S::m_nAutoSearchNum, nullptr, 150, ClampAutoSearchNum},
        {"RankMode", &S::m_nRankMode, nullptr, 0, nullptr},
        {"SearchEngine", &S::m_nSearchEngine, nullptr, 1, nullptr},
        {"AutoSpeed", &S::m_nAutoSpeed, nullptr, 2, ClampAutoSpeed},
        {"AutoSearch", nullptr, &S::m_bAutoSearch, 1, nullptr},
        {"Mode", &S::m_nMode, nullptr, 3, ClampMode},
        {"OptMaxRows2", &S::m_nOptMaxRows2, nullptr, 5000, ClampOptMaxRows2},
        {"IndexDownloadOneDrive", nullptr, &S::m_bIndexDownloadOneDrive, 0, nullptr},
        {"SrchBeepOnRes", nullptr, &S::m_bSrchBeepOnRes, 0, nullptr},
        {"ShowSearchDiag", &S::m_nShowSearchDiag, nullptr, 0, nullptr},
        {"IntegratedTest", nullptr, &S::m_bIntegratedTest, 0, nullptr},
        {"DarkTheme", nullptr, &S::m_bDarkTheme, 1, nullptr},
        {"FVInitMaxFileSize", &S::m_nFVInitMaxFileSize, nullptr, 33554432, nullptr},
        {"FVShowExplore", nullptr, &S::m_bFVShowExplore, 0, nullptr},
        {"FVShowSearch", nullptr, &S::m_bFVShowSearch, 1, nullptr},
        {"FVShowExif", nullptr, &S::m_bFVShowExif, 0, nullptr},
        {"ExpShowHid", nullptr, &S::m_bExpShowHid, 0, nullptr},
        {"ExpAutoExpand", nullptr, &S::m_bExpAutoExpand, 1, nullptr},
        {"ExpAutoRefresh", nullptr, &S::m_bExpAutoRefresh, 0, nullptr},
        {"ExpUseCombo", nullptr, &S::m_bExpUseCombo, 1, nullptr},
        {"ExpColorize", &S::m_nExpColorize, nullptr, 0, nullptr},
        {"FVShowViewerSel", nullptr, &S::m_bFVShowViewerSel, 1, nullptr},
        {"FVShowStatusBar", nullptr, &S::m_bFVShowStatusBar, 0, nullptr},
        {"AutoUpdate", nullptr, &S::m_bAutoUpdate, 0, nullptr},
        {"ZuContext", nullptr, &S::m_bZuContext, 0, nullptr},
    };
    return s_values;
}

namespace zu {

// The application folder is settled first, and without it the data folder is emptied as well.
// False can also come back with sAppFolder filled, when only the data folder is unknown.
bool GetDefaultFolders(std::string& sDataFolder, std::string& sAppFolder)
{
    sAppFolder = zu::ExecutableFolder();
    if (sAppFolder.empty()) {
        sDataFolder.clear();
        return false;
    }
    sDataFolder = zu::DataFolder();
    return !sDataFolder.empty();
}

} // namespace zu

CAppSettings::CAppSettings()
{
    // Every number and flag starts at its default, as the member initialisers say; ReindexModFirst alone
    // starts false and takes its default of true at load.
}

CAppSettings::~CAppSettings() = default;

std::string CAppSettings::NowText()
{
    return CLogMgr::GetDateTime();
}

int CAppSettings::GetSaved(int i) const
{
    const SavedValue& v = SavedValues()[i];
    // Flags are turned into exactly 0 or 1, so that numbers and flags can share the one int array
    // of the snapshot and be compared in the same way.
    return v.pnValue ? this->*v.pnValue : (this->*v.pbValue ? 1 : 0);
}

bool CAppSettings::OpenKey(CReg& reg)
{
    return reg.Open(kAppSettingsKey);
}

bool CAppSettings::Load()
{
    CReg reg(HKEY_CURRENT_USER);
    if (!OpenKey(reg)) {
        return false;
    }
    // The values in the order of the table; the log switches and LogFilenames sit after OptMaxRows2.
    const SavedValue* pValues = SavedValues();
    // The two log switches wait in locals during the loop and are applied only after the log has
    // been started further down.
    bool bLogApp = false;
    bool bLogFcl = false;
    for (int i = 0; i < kSavedCount; ++i) {
        const SavedValue& v = pValues[i];
        // The row name serves only as a position marker: these three values are not in the table
        // because Save must not write them. Renaming or removing that row would silently stop them
        // from being read.
        if (std::strcmp(v.pszName, "IndexDownloadOneDrive") == 0) {
            bLogApp = reg.ReadDword("LogApp", 0) != 0;
            bLogFcl = reg.ReadDword("LogFcl", 0) != 0;
            m_bLogFilenames = reg.ReadDword("LogFilenames", 0) != 0;
        }
        // Negative defaults survive the trip through the unsigned registry type: the -1 of
        // SrchPgDomSel goes in as 0xFFFFFFFF and comes back as -1.
        int n = static_cast<int>(reg.ReadDword(v.pszName, static_cast<uint32_t>(v.nDefault)));
        if (v.pnValue) {
            this->*v.pnValue = v.fnClamp ? v.fnClamp(n) : n;
        } else {
            this->*v.pbValue = n != 0;
        }
        // The database learns the theme as soon as its row is read. Number rows hold a null
        // pbValue and so can't match this test.
        if (v.pbValue == &CAppSettings::m_bDarkTheme && m_pDb) {
            m_pDb->SetDarkMode(m_bDarkTheme);
        }
    }
    // Derived from the clamped size, so 13 gives 26 and 104. Code that changes m_nFontSize later
    // has to refresh these two itself, as nothing else here does.
    m_nFontSize2x = m_nFontSize * 2;
    m_nFontSize8x = m_nFontSize * 8;

    // Without a stored time, the interval to the next automatic check starts counting now. The -1
    // makes DaysSinceUpdateCheck work the days out from the new text.
    if (!reg.ReadString("AutoUpdate_LastCheck", m_sAutoUpdate_LastCheck)) {
        m_sAutoUpdate_LastCheck = NowText();
        m_nUpdateCheckDays = -1;
        reg.WriteString("AutoUpdate_LastCheck", m_sAutoUpdate_LastCheck);
    }

    // LoadFolders ends with Init, which gives the log manager its folders, so it has to run before
    // the log is started.
    LoadFolders(reg);
    StartLog_Delayed(ShortVersion(zu::kVersionText), zu::kVersionText);
    if (bLogApp) {
        EnableAppLog(true);
    }
    if (bLogFcl) {
        EnableFclLog(true);
    }
    // Taken after the clamps, so a correction made at load does not count as a change: a stored
    // FontSize of 30 becomes 18 in both the member and the snapshot, and Save leaves the 30 in the
    // registry until the user picks another size.
    for (int i = 0; i < kSavedCount; ++i) {
        m_Snapshot[i] = GetSaved(i);
    }
    return reg.Close();
}

bool CAppSettings::Save()
{
    CReg reg(HKEY_CURRENT_USER);
    if (!OpenKey(reg)) {
        return false;
    }
    // Windows change the members directly, so the limit is applied again here: 250000 set by a
    // dialog is saved as 200000. This must precede the loop, which compares and writes the members
    // as they stand.
    m_nOptMaxRows2 = ClampOptMaxRows2(m_nOptMaxRows2);
    if (m_nExpColorize >= 3 && m_nExpColorize <= 6) {
        m_nExpColorize = 0;
    }
    const SavedValue* pValues = SavedValues();
    for (int i = 0; i < kSavedCount; ++i) {
        const SavedValue& v = pValues[i];
        int n = GetSaved(i);
        bool bWrite = n != m_Snapshot[i];
        // A missing value loads as its default and the snapshot then holds that same default, so
        // the comparison alone would never create it. These two are therefore also looked up in
        // the key.
        if (!bWrite && (v.pbValue == &CAppSettings::m_bIntegratedTest || v.pbValue == &CAppSettings::m_bDarkTheme)) {
            bWrite = !reg.ValueExists(v.pszName);
        }
        if (bWrite) {
            // Refreshing the copy keeps the next Save from writing this value again, and so from
            // overwriting what another process may have stored in between.
            m_Snapshot[i] = n;
            reg.WriteDword(v.pszName, static_cast<uint32_t>(n));
        }
    }
    return reg.Close();
}

void CAppSettings::ReloadIndexDownloadOneDrive()
{
    CReg reg(HKEY_CURRENT_USER);
    if (!OpenKey(reg)) {
        return;
    }
    // A missing value reads as false, but when the key can't be opened the member keeps what it
    // had. Since the snapshot stays old, a flag that went from 0 to 1 here counts as changed in
    // the next Save, which writes the 1 again.
    m_bIndexDownloadOneDrive = reg.ReadDword("IndexDownloadOneDrive", 0) != 0;
}

void CAppSettings::ReloadDarkTheme()
{
    CReg reg(HKEY_CURRENT_USER);
    if (!OpenKey(reg)) {
        return;
    }
    m_bDarkTheme = reg.ReadDword("DarkTheme", 1) != 0;
}

// The member changes only once the key is open, so a failure to open leaves both the member and
// the registry as they were.
void CAppSettings::WriteNowFlag(const char* pszName, bool& bMember)
{
    CReg reg(HKEY_CURRENT_USER);
    if (!OpenKey(reg)) {
        return;
    }
    bMember = true;
    reg.WriteDword(pszName, 1);
}

void CAppSettings::SaveAutoIndex()
{
    WriteNowFlag("AutoIndex", m_bAutoIndex);
}

void CAppSettings::SaveAutoUpdate()
{
    WriteNowFlag("AutoUpdate", m_bAutoUpdate);
}

void CAppSettings::SaveZuContext()
{
    WriteNowFlag("ZuContext", m_bZuContext);
}

void CAppSettings::SaveLastUpdateCheck()
{
    CReg reg(HKEY_CURRENT_USER);
    if (!OpenKey(reg)) {
        return;
    }
    // The cached day count has to be dropped together with the text; otherwise
    // DaysSinceUpdateCheck would go on returning the count that belonged to the previous check.
    m_sAutoUpdate_LastCheck = NowText();
    m_nUpdateCheckDays = -1;
    reg.WriteString("AutoUpdate_LastCheck", m_sAutoUpdate_LastCheck);
}

void CAppSettings::SaveDarkTheme()
{
    CReg reg(HKEY_CURRENT_USER);
    if (!OpenKey(reg)) {
        return;
    }
    const SavedValue* pValues = SavedValues();
    for (int i = 0; i < kSavedCount; ++i) {
        // The row is found by its member and not by a fixed index, so the right snapshot entry is
        // refreshed even when the table is reordered. A later Save then finds nothing left to
        // write for it.
        if (pValues[i].pbValue == &CAppSettings::m_bDarkTheme) {
            int n = m_bDarkTheme ? 1 : 0;
            if (n != m_Snapshot[i] || !reg.ValueExists("DarkTheme")) {
                m_Snapshot[i] = n;
                reg.WriteDword("DarkTheme", static_cast<uint32_t>(n));
            }
        }
    }
}

void CAppSettings::LoadFolders(CReg& reg)
{
    std::string sDefaultData;
    // The executable's folder goes straight into m_sAppPath, so on success the stored AppPath is
    // never used. It is only filled in when missing or empty, and is read back only when the
    // defaults can't be determined.
    bool bOk = zu::GetDefaultFolders(sDefaultData, m_sAppPath);
    if (bOk) {
        std::string sStored;
        if (!reg.ReadString("AppPath", sStored) || sStored.empty()) {
            reg.WriteString("AppPath", m_sAppPath);
        }
    } else {
        reg.ReadString("AppPath", m_sAppPath);
        m_sAppPath = zu::WithSlash(m_sAppPath);
    }

    // The default data folder wins whenever it holds a database; a stored folder elsewhere stays in use
    // only while the default one has none. Paths compare exactly: the file system is case-sensitive.
    bool bRead = reg.ReadString("DBPath", m_sDBPath);
    // The error code form of exists reports failure as false instead of throwing, so an unreadable
    // default folder counts as one without a database.
    std::error_code ec;
    bool bDefaultHasDb = !sDefaultData.empty() && std::filesystem::exists(sDefaultData + MLiteDbCore::kDbFileName, ec);
    // With "/mnt/a/" stored and no database in the default folder, "/mnt/a/" stays in use. Once
    // the default folder holds a database, it replaces the stored path here and in the registry.
    // The inner comparison avoids rewriting a path that is already right.
    if (!bRead || bDefaultHasDb) {
        if (m_sDBPath != sDefaultData) {
            m_sDBPath = sDefaultData;
            reg.WriteString("DBPath", m_sDBPath);
        }
    }
    m_sDBPath = zu::WithSlash(m_sDBPath);
    m_sDataPath = m_sDBPath;
    // An empty data folder gives an empty log folder; joining it blindly would give "Logs/"
    // relative to the current directory.
    m_sLogsPath = m_sDBPath.empty() ? std::string() : m_sDBPath + "Logs/";
    Init(m_sLogsPath, m_sDBPath, m_sAppPath, zu::kProductName);
}

void CAppSettings::ReloadFolders()
{
    // With both folders known this costs nothing, so it can be called repeatedly; otherwise
    // LoadFolders runs in full, including its registry writes and Init.
    if (!m_sAppPath.empty() && !m_sDBPath.empty()) {
        return;
    }
    CReg reg(HKEY_CURRENT_USER);
    if (OpenKey(reg)) {
        LoadFolders(reg);
    }
}

void CAppSettings::LoadDomainMaps()
{
    if (!m_pDb) {
        return;
    }
    // Both maps are emptied before reading, so domains deleted from the database do not linger.
    // Without a database the function has already returned and the old maps stay.
    m_mapDomainExts.clear();
    m_mapDomainGroups.clear();
    m_pDb->SelectRows4("SELECT DE.DgID,DE.ExtID,E.ExtText FROM DomainExt AS DE,Extension AS E WHERE E.ExtID=DE.ExtID",
                       m_mapDomainExts, 31, true, true, true);
    m_pDb->SelectRows32("SELECT DgID,Grp FROM DomainGroup ORDER BY DgID", m_mapDomainGroups, 31, true);
}

bool CAppSettings::BrowseFolder(bool bColor, std::string& sFolder, const std::string& sCaption, bool bShowFiles,
                                bool bColorFlag, const std::string& sFileTypes) const
{
    return Browse(bColor, sFolder, sCaption, bShowFiles, bColorFlag, sFileTypes, {});
}

bool CAppSettings::BrowseFolderFromHistory(bool bColor, std::string& sFolder, const std::string& sCaption,
                                           const std::vector<std::string>& arrHistory) const
{
    // Whatever the caller had in sFolder is overwritten. A history of "/a/", "/b/" starts at
    // "/a/", while an empty one or one headed by "<History>" starts with no folder. The full list
    // is still passed on as recent folders.
    sFolder = arrHistory.empty() || arrHistory.front() == "<History>" ? std::string() : arrHistory.front();
    return Browse(bColor, sFolder, sCaption, false, false, "", arrHistory);
}

bool CAppSettings::Browse(bool bColor, std::string& sFolder, const std::string& sCaption, bool bShowFiles,
                          bool bColorFlag, const std::string& sFileTypes,
                          const std::vector<std::string>& arrRecent) const
{
    CBrowseRequest request;
    request.sStart = sFolder;
    request.sCaption = sCaption;
    request.bShowFiles = bShowFiles;
    request.sFileTypes = sFileTypes;
    request.bShowHidden = m_bExpShowHid;
    request.bDark = m_bDarkTheme;
    request.arrRecent = arrRecent;
    // The rules as the database holds them now (the options dialog or another process may have changed
    // them), read into a copy of our own: m_PathMgr may be read by other threads while the picker runs.
    CPathMgr rules;
    if (bColor) {
        request.bMarkExcluded = bColorFlag;
        // The request keeps a pointer, so rules is declared outside this block to stay alive until
        // Ask returns. If the database is closed or the reload fails, the shared m_PathMgr is used
        // instead.
        request.pPathMgr = m_pDb && m_pDb->IsOpen() && rules.Reload(m_pDb) ? &rules : &m_PathMgr;
    }
    const std::optional<std::string> sChosen = request.Ask();
    // Cancelling empties sFolder, so a caller that wants to keep its old folder must pass a copy.
    // An empty choice counts as cancelled too.
    sFolder = sChosen.value_or("");
    return sChosen.has_value() && !sChosen->empty();
}

bool CAppSettings::CheckDbVersion(bool bReset)
{
    if (!m_pDb) {
        return false;
    }
    CAppDbTasks tasks(m_pDb, this);
    // The database side only supplies the text; the question box is shown from here, where the
    // theme and the web page are known. The page is opened only on answer 1, and only when an
    // address is set.
    return tasks.CheckDbVersion(bReset, m_nIndexedCountNow, [this](const std::string& sText) {
        CUserMessage box(sText, m_bDarkTheme, MB_YESNO | MB_ICONQUESTION);
        if (box.DoSmall() == 1 && !m_sWebPage.empty()) {
            CProcessLauncher launcher("xdg-open", {m_sWebPage});
        }
    });
}
