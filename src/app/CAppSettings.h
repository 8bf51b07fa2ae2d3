// The settings object: the one per process, a member of the application object. It holds every user
// option of the registry key "SOFTWARE\VelbroSoft\Zu-Finder\App Settings" with its default and clamp, the
// application, data and log folders, the database pointer, the SysSetting copies and the domain maps; it
// is also the process's log manager (it derives from CLogMgr). Start-up loads it once; the application
// object's exit path saves it, writing only the values that changed since they were loaded or last saved,
// so two processes that change different values do not undo each other's changes.
//
// Windows of every subsystem borrow it by pointer and read and change its members directly; nothing is
// written until Save (or one of the single-value writers) runs. Values changed by another process reach
// this one only through the re-readers or a restart.
//
// Threading: one UI thread per process reads and writes the members; no member is locked. Logging (the
// CLogMgr part) may be used from any thread.
#pragma once

#include "base/db/CSysSettings.h"
#include "base/index/CPathMgr.h"
#include "base/log/CLogMgr.h"
#include "base/util/ZuContainers.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CReg;
class MLiteDb;

// The registry key of the settings, below HKEY_CURRENT_USER.
inline constexpr const char* kAppSettingsKey = "SOFTWARE\\VelbroSoft\\Zu-Finder\\App Settings";

class CAppSettings : public CLogMgr
{
public:
    // The number of values that Save writes (m_Snapshot holds one copy of each).
    static constexpr int kSavedCount = 37;

    CAppSettings();
    ~CAppSettings() override;

    // Reads every value (applying its clamp), the folders and the log switches, starts the log and takes
    // the snapshot. False only when the key can be neither opened nor created: the members then keep their
    // defaults, the folders are not read and the log is not started. A value that is missing, or whose
    // data is not 4 bytes, takes its default. "AutoUpdate_LastCheck" when missing becomes the current
    // local time and is written at once. Sets the database's dark flag from DarkTheme (when m_pDb is set).
    bool Load();
    // Writes every saved value that differs from its snapshot copy and refreshes the copy; "IntegratedTest"
    // and "DarkTheme" are also written when the key lacks them. OptMaxRows2 is clamped and ExpColorize 3..6
    // becomes 0 in the members first. "LogApp", "LogFcl", "LogFilenames", "AutoUpdate_LastCheck",
    // "AppPath" and "DBPath" are never written here. False when the key can be neither opened nor created.
    bool Save();

    // Re-read one value written by another process; the snapshot is not touched.
    void ReloadIndexDownloadOneDrive(); // false, then the stored value when it can be read
    void ReloadDarkTheme();             // true, then the stored value; the database is not told

    // Set the value to true and write it (1) at once; the snapshot is not touched.
    void SaveAutoIndex();
    void SaveAutoUpdate();
    void SaveZuContext();
    // m_sAutoUpdate_LastCheck := now, m_nUpdateCheckDays := -1, and writes the text at once.
    void SaveLastUpdateCheck();
    // Writes "DarkTheme" when the key lacks it or it differs from its snapshot copy; refreshes the copy.
    void SaveDarkTheme();

    // The folders from the open settings key (see the .cpp), then the log manager's Init with them.
    void LoadFolders(CReg& reg);
    // When m_sAppPath or m_sDBPath is empty: opens (or creates) the key and runs LoadFolders.
    void ReloadFolders();

    // m_mapDomainExts and m_mapDomainGroups from the database (nothing without m_pDb).
    void LoadDomainMaps();

    // The folder picker of every window (CBrowseRequest; the window layer shows it). It opens at sFolder
    // (or its nearest existing parent, else the home folder), titled sCaption, lists hidden folders as
    // "ExpShowHid" says and takes the theme of "DarkTheme". bColor marks the folders that the index path
    // rules cover (read afresh from the database when it is open, else m_PathMgr as it stands; m_PathMgr
    // is not changed); bColorFlag also marks the folders inside an index path that a rule leaves out.
    // bShowFiles lists files too (only those of sFileTypes, e.g. ".log, .txt, .csv", when not empty), and a
    // file may then be chosen. OK: true and sFolder := the chosen folder (ending with '/') or file.
    // Cancelled, or no picker in this process: false and sFolder emptied.
    bool BrowseFolder(bool bColor, std::string& sFolder, const std::string& sCaption, bool bShowFiles = false,
                      bool bColorFlag = false, const std::string& sFileTypes = "") const;
    // The picker started at the history's topmost entry (arrHistory newest first, as a history combo lists
    // it; the entry "<History>" there counts as none), offering the history's folders as recent ones; then
    // as BrowseFolder (bColor, sFolder, sCaption).
    bool BrowseFolderFromHistory(bool bColor, std::string& sFolder, const std::string& sCaption,
                                 const std::vector<std::string>& arrHistory) const;

    // The database version check with its patch pass (the database side lives with the patcher). bReset
    // also resets the text-indexed extensions to the default set. False when the database cannot be used
    // by this program (the user has been told).
    bool CheckDbVersion(bool bReset);

    // The current local date and time as the text that "AutoUpdate_LastCheck" stores: "YYYY-MM-DD HH:MM:SS".
    static std::string NowText();

    // ---- Members, in the order of the settings' value table where they are stored ----------------------

    CMapIntToStringArray m_mapDomainExts; // DgID -> "ExtID,ExtText" per DomainExt row of the domain
    CMapStrToInt m_mapDomainGroups;       // domain group name (Grp) -> DgID
    int m_nHeaderHeight = 32;             // header height in pixels (the main window's header + 3); not stored
    MLiteDb* m_pDb = nullptr;             // the database connection (not owned); set before Load
    bool m_bDarkTheme = true;             // "DarkTheme": dark colours for every window and message box
    CPathMgr m_PathMgr;                   // the index path rules; users reload them (CPathMgr::Reload)
    int m_nIndexedCountNow = 0;           // IndexInfo.IndexedCountNow as last read
    int m_nSrchPgDomSel = -1;             // "SrchPgDomSel": the filter panel's selected domain
    std::string m_sWebPage;               // the maker's web page, opened by the database-version box

    int m_nSliderPos = 330;                // "SliderPos": main window splitter, at least 302
    int m_nResultsViewerSplit = 0;         // "ResultsViewerSplit": result list / viewer split, at least 0
    bool m_bAutoIndex = false;             // "AutoIndex": the AutoIndexer starts at log-on
    int m_nLineNum = 0;                    // "LineNum": viewer line numbers
    int m_nWordWrap = 1;                   // "WordWrap": viewer word wrap
    int m_nPrettyPrint = 0;                // "PrettyPrint": viewer pretty print
    int m_nOpacity = 100;                  // "Opacity": main window opacity in percent
    bool m_bAutoWords = true;              // "AutoWords": word suggestions
    bool m_bReindexModFirst = false;       // "ReindexModFirst": false until loaded (default at load: true)
    int m_nFontSize = 13;                  // "FontSize": 7..18
    int m_nFontSize2x = 26;                // FontSize x 2
    int m_nFontSize8x = 104;               // FontSize x 8
    int m_nAutoWordsNum = 20;              // "AutoWordsNum": 4..40 suggestions
    int m_nAutoSearchNum = 150;            // "AutoSearchNum": 50..300
    int m_nRankMode = 0;                   // "RankMode": 0 relevance, 1 count
    int m_nSearchEngine = 1;               // "SearchEngine": 0 v1, 1 v2
    int m_nAutoSpeed = 2;                  // "AutoSpeed": typing-speed step 0..4
    bool m_bAutoSearch = true;             // "AutoSearch": search while typing
    int m_nMode = 3;                       // "Mode": main window start mode, 0 or 3 after loading
    int m_nOptMaxRows2 = 5000;             // "OptMaxRows2": result row limit, 100..200000
    bool m_bLogFilenames = false;          // "LogFilenames": handed to the crawler; never saved
    int m_nDeleteBatchSize = 148;          // most file ids per batch when the re-index pass deletes; not stored
    bool m_bIndexDownloadOneDrive = false; // "IndexDownloadOneDrive"
    CSysSettings m_Sys;                    // the SysSetting rows (ids up to 999) as LoadSysSettings read them
    bool m_bSrchBeepOnRes = false;         // "SrchBeepOnRes": completion sounds
    int m_nShowSearchDiag = 0;             // "ShowSearchDiag": diagnostics level 0, 1 or 2
    bool m_bIntegratedTest = false;        // "IntegratedTest": the tester's Tools menu entry
    bool m_bFVShowSearch = true;           // "FVShowSearch": viewer in search modes
    bool m_bFVShowExplore = false;         // "FVShowExplore": viewer in explore mode
    int m_nFVInitMaxFileSize = 33554432;   // "FVInitMaxFileSize": viewer's first-load limit in bytes
    bool m_bFVShowExif = false;            // "FVShowExif"
    bool m_bExpShowHid = false;            // "ExpShowHid": hidden files in explore mode and the folder picker
    bool m_bExpAutoExpand = true;          // "ExpAutoExpand"
    bool m_bExpAutoRefresh = false;        // "ExpAutoRefresh"
    bool m_bExpUseCombo = true;            // "ExpUseCombo"
    int m_nExpColorize = 0;                // "ExpColorize": 3, 4, 5 and 6 become 0 when saved
    bool m_bFVShowViewerSel = true;        // "FVShowViewerSel"
    bool m_bFVShowStatusBar = false;       // "FVShowStatusBar"
    std::string m_sAutoUpdate_LastCheck;   // "AutoUpdate_LastCheck": time of the last update check (NowText form)
    int m_nUpdateCheckDays = -1;           // days since the last update check; -1 not computed yet
    bool m_bAutoUpdate = false;            // "AutoUpdate": automatic update checks
    bool m_bZuContext = false;             // "ZuContext": the companion server at log-on
    std::string m_sDBPath;                 // data folder (ends with '/')
    std::string m_sAppPath;                // application folder: the executable's (ends with '/')
    std::string m_sDataPath;               // copy of the data folder
    std::string m_sLogsPath;               // log folder: m_sDBPath + "Logs/"
    int m_nLastMode = 3;                   // the main window's remembered mode; not stored
    std::string m_sDbFileName;             // the database file name, "ZuSl.db" (set by start-up)

    // The saved values as loaded or last saved, in the order of the value table.
    std::array<int, kSavedCount> m_Snapshot{};

private:
    struct SavedValue;
    static const SavedValue* SavedValues();
    int GetSaved(int i) const;
    bool OpenKey(CReg& reg);
    bool Browse(bool bColor, std::string& sFolder, const std::string& sCaption, bool bShowFiles, bool bColorFlag,
                const std::string& sFileTypes, const std::vector<std::string>& arrRecent) const;
    void WriteNowFlag(const char* pszName, bool& bMember);
};
