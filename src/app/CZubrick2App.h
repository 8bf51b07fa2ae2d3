// The application object, the spine of every process. One executable serves every role; the command line
// chooses the run mode (0 to 26), and start-up takes the mutexes that the mode needs, loads the settings,
// opens and checks the index database and runs exactly one window or one job, after which the process
// ends: the exit path saves the settings, closes the database and releases the mutexes.
//
// The one global object `theApp` owns the database connection and the settings object (which is also
// the log manager) for the life of the process; other code borrows them through it. Roles whose code
// lives above the core (windows, AutoIndexer, re-index, tools, tester, install) are reached through the
// role registry (CAppRoles).
//
// Run modes: 0 ExitNow, 1 PatchComplete, 2 EnableAutoIndex, 3 EnableAutoUpdate, 4 EnableZuContext,
// 5 install (set while the install runs), 6 Uninstall, 7 FindDups, 8 FileAnalyzer, 9 FileTail,
// 10 FindTypes, 11 Analysis, 12 Reindex, 13 Search, 14 normal, 15 SearchFile, 17 AutoIndex,
// 18 AutoIndexRestart, 19 DefaultOneInstance, 20 Compact, 22 About, 23 ExamineFileIndex, 24 TextTool,
// 25 FolderSize, 26 IntegratedTest (16 and 21 are produced by no option).
//
// Threading: the UI thread of the process; nothing here is locked.
#pragma once

#include "app/CAppSettings.h"
#include "app/CBaseApp.h"
#include "base/db/MLiteDb.h"
#include "base/index/CReindexEnv.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNamedMutex;
class CQueryEngine;
class MComLineArg;

enum RunMode
{
    rmExitNow = 0,
    rmPatchComplete = 1,
    rmEnableAutoIndex = 2,
    rmEnableAutoUpdate = 3,
    rmEnableZuContext = 4,
    rmInstall = 5,
    rmUninstall = 6,
    rmFindDups = 7,
    rmFileAnalyzer = 8,
    rmFileTail = 9,
    rmFindTypes = 10,
    rmAnalysis = 11,
    rmReindex = 12,
    rmSearch = 13,
    rmNormal = 14,
    rmSearchFile = 15,
    rmAutoIndex = 17,
    rmAutoIndex_Restart = 18,
    rmDefaultOneInstance = 19,
    rmCompact = 20,
    rmAbout = 22,
    rmExamineFileIndex = 23,
    rmTextTool = 24,
    rmFolderSize = 25,
    rmIntegratedTest = 26,
};

// Process exit codes of start-up itself (a role returns its own).
enum AppExitCode
{
    kExitOk = 0,
    kExitFailed = 1,         // the job could not run: a gate, a busy mutex, a database that does not open
    kExitUsage = 2,          // the command line was not understood (the help box was shown)
    kExitNotAvailable = 3,   // the run mode's role is not in this build
    kExitNothingStopped = 4, // /ExitNow reached no process: nothing was running to stop
    kExitRebuildStarted = 5, // a command-line job met a damaged index, and the user had it rebuilt instead: the
                             // job did not run; a new process builds the new index
};

class CZubrick2App : public CBaseApp
{
public:
    CZubrick2App();
    ~CZubrick2App() override; // the exit path, unless ExitApp ran already

    // The process's life for main: InitInstance with these arguments (argv[0] is the executable), then
    // the exit path. Returns the process exit code.
    int Run(int argc, const char* const* argv);
    int Run(const std::vector<std::string>& arrArgs); // without argv[0]

    // The self-test switches, the engines' start, Startup, the folders for the closing log line and that
    // line. Always false: no message loop follows; the process ends with its one window or job.
    bool InitInstance();
    // The start-up body: command line, single-instance mutex, gate, settings, database pre-open and the
    // run mode's job. Always false.
    bool Startup();

    // Fills the run mode and the command-line members from the argument reader; false after the help box
    // (the line was not understood, or help was asked for with "?", "-h" or "--help").
    bool ParseCommandLine(int& nRunMode, const MComLineArg& args);
    // The Reindex folder of the command line checked before anything is stored: made absolute from the
    // current folder with one trailing '/'. False, after a box saying why (stderr without a display) and
    // with kExitUsage, when it does not exist, is a file or cannot be read.
    bool CheckCommandLineFolder();

    // Opens the database when it is not open (the result of MLiteDb::Open), logging the AutoIndexer and
    // install modes; then m_sDbPathFile, and run mode 20 (or 21) becomes 14. True when it was open already.
    bool OpenDatabase();
    // Offers the rebuild of a corrupt index (OfferRebuild). True when it did (start-up then ends); false when
    // the index file is missing (the install makes it) or no corruption was detected.
    bool PromptRebuildIfNeeded();
    // The damage said in the log and on stderr; under a display the question whether to rebuild
    // (RestartWithRebuiltIndex with the old file kept). Without a display nothing starts on a default answer:
    // a message on stderr says what is wrong and what to run, and the exit code is kExitFailed.
    void OfferRebuild();
    // Closes the database, ends every other instance, and then, holding the indexing mutex and only when no
    // other process has the index open, carries the user's settings rows out of it (CIndexCarry, for the
    // install to put into the new index), and replaces it by an empty one (with bKeepOld the old file stays
    // beside it under a dated name). Otherwise tells the user why nothing was replaced (kExitFailed). True
    // when the index was replaced.
    bool ReplaceIndex(bool bKeepOld);
    // ReplaceIndex, then starts a new plain instance (which runs the install). True when it was replaced.
    bool RestartWithRebuiltIndex(bool bKeepOld = false);

    // The install mutex: true when this process holds it (already or now); false with a box (another
    // process holds it) or a log line (the lock file cannot be used).
    bool AcquireInstallMutex();
    void ReleaseInstallMutex();
    void GetInstallMutexName(std::string& sName) const; // GetMutexName + "__Install"
    // The indexing mutex without waiting: true when held (already or now); false when another process
    // indexes, with bShowMsg after the "already indexing" box; false with a log line when the lock file
    // cannot be used at all (no process could then tell that another one indexes).
    bool AcquireIndexingMutex(bool bShowMsg);
    void ReleaseIndexingMutex();
    std::string GetIndexingMutexName() const; // "%s-Indexing" from GetMutexName
    // The process's one indexing mutex object (made on first use, held or not). The application owns it;
    // a re-index pass borrows it through its environment.
    CNamedMutex& IndexingMutex();

    // The environment of a re-index pass over this process's database, settings, path rules and indexing
    // mutex: every pass of the process (command line, install, AutoIndexer) is given this one.
    CReindexEnv MakeReindexEnv();

    // Posts EXIT-NOW to every instance, waits up to m_nExitNowWaitMs for the processes that heard it to end
    // (each as soon as it has), then stops the companion server (when this build has one). The number of processes the
    // message reached.
    int ExitNow();
    // True when a display can show this process's windows: an X or Wayland display is named and Qt's
    // platform is not one that shows nothing (offscreen, minimal).
    static bool CanShowWindows();
    // Run mode ExitNow: ExitNow, then a line on stderr saying whether anything heard it; exit code
    // kExitNothingStopped when nothing did.
    void RunExitNow();

    // Reads the index-wide settings (SysSetting rows, IndexInfo.IndexedCountNow) into the settings object.
    // False only when the statement cannot be prepared.
    bool LoadSysSettings();

    // ---- The file managers' folder verbs and the companion server (CZubrick2AppShell.cpp) -----------
    //
    // The six folder verbs become entries of the Linux file managers (CFolderVerbFiles), the log-on
    // start of the companion a freedesktop autostart entry, its processes are found by executable path
    // through /proc, and its shutdown request goes to the loopback address (ZuLoopbackHttp). All run on
    // the calling (UI) thread and block it while they wait for the companion (up to 4 s for a stop, 6 s
    // for a take-over, besides the request's own time-outs).

    // Writes (add, and the verb's SysSetting switch on) or removes the six folder verbs in their order,
    // stopping at the first verb that fails; under uninstall (m_bNoSaveSettings) AutoIndex and ZuContext
    // go off in memory; unless bSkipRunValues, then the AutoIndexer's and the companion's log-on entries
    // are brought in line with their settings (the companion started or stopped with them).
    void ShellIntFunc(bool bAdd, bool bSkipRunValues);
    // One verb: bOn writes it, else removes it. False only when nothing of it could be written (the loop
    // then stops); each failure is logged as "_ShellIntFunc() n, ...".
    bool _ShellIntFunc(bool bOn, const std::string& sCaption, const std::string& sVerb);
    // Makes the companion's autostart entry and process match ZuContext, taking over from the older
    // version first; bShowUi starts it with "--show-ui" even when it runs (the EnableZuContext switch).
    void StartContextServer(bool bShowUi);
    // Ends a companion that runs from the companion folder: the shutdown request, up to 4 s of waiting,
    // then the process is ended.
    void StopContextServer();
    // ZuContext off in memory and in the registry store, its autostart entry removed; a running server
    // is left alone.
    void DisableContextServer();
    // The help for a topic ("" none, "zufinder-home", "zufinder-simple", "zufinder-advanced",
    // "zufinder-explore"): with a companion it is started with "--tips" and the topic; without one the
    // program's own help page of the topic opens in the desktop's browser (a box says why when it cannot).
    void ShowContextTips(const std::string& sTopic);
    // The companion folder (ending with '/').
    std::string GetContextServerDir() const;
    // The autostart entry of the companion, and its text for the executable sExe.
    static std::string ContextServerAutostartPath();
    static std::string ContextServerAutostartText(const std::string& sExe);
    // The program's help page for a topic (empty when the help pages are not installed), found beside the
    // executable (share/zu-finder/help/ in its folder or a parent's).
    static std::string HelpPagePath(const std::string& sTopic);
    // How a help page is opened (default: xdg-open with its path as the one argument); tests replace it.
    // False with sError when it could not be opened.
    static std::function<bool(const std::string& sPath, std::string& sError)>& HelpOpener();

    // The exit path: saves the settings (when loaded and allowed), closes the database (optimising it for
    // the plain forms of the command line), releases the mutexes. Runs once; the destructor calls it too.
    void ExitApp();

    // The database close flag of the exit path: true without arguments or with exactly one of the options
    // Reindex, AutoIndex, Search or DefaultOneInstance and nothing else.
    bool CloseFlag() const;

    // ---- Members, as the other parts reach them ------------------------------------------------------

    bool m_bRestartRebuild = false;                // the main window asked for a rebuilt index
    std::unique_ptr<CNamedMutex> m_hIndexingMutex; // the indexing mutex (IndexingMutex), held while indexing
    std::unique_ptr<CNamedMutex> m_hInstallMutex;  // held while this process runs the install
    MLiteDb m_db;                                  // the one database connection of the process
    // The process's one query engine, bound to the database and the settings when the process starts and
    // again once the settings are loaded; the roles that search borrow it. It goes after the exit path
    // has closed the database.
    std::unique_ptr<CQueryEngine> m_pQueryEngine;
    bool m_bCmdReindex = false;       // a Reindex option was given
    bool m_bCmdRebuild = false;       // "/RebuildIndex": replace the index and build it anew
    std::string m_sCmdFolder;         // folder value of the command line
    std::string m_sCmdFile;           // file value (SearchFile pattern, ExamineFileIndex id)
    std::string m_sTestSuite;         // suite of the headless test
    std::string m_sTestProfile;       // profile of the headless test
    bool m_bTestOpenReport = false;   // open the test report when the run ends
    std::string m_sDbPathFile;        // full path of the index file (OpenDatabase)
    bool m_bReindexExitNow = false;   // the re-index pass's user chose exit
    CAppSettings m_Settings;          // the settings object, also the log manager
    int m_nRunMode = rmNormal;        // the run mode
    bool m_bNoSaveSettings = false;   // set by Uninstall: the exit path does not save
    bool m_bSettingsLoaded = false;   // start-up loaded the settings
    int m_nCpuCount = -1;             // processor count, filled on first use
    bool m_bSchemaComplete = false;   // last answer of MLiteDb::IsSchemaComplete
    std::string m_sOrigComLine;       // the argument reader's unparsed line ("" without arguments)
    bool m_bFirstTickReindex = false; // the AutoIndexer re-indexes everything on its first tick

    int m_nExitCode = kExitOk;          // the process exit code that Run returns
    int m_nExitNowWaitMs = 12012;       // how long ExitNow waits for the other instances
    std::vector<std::string> m_arrArgs; // the arguments as given (without argv[0])

    // Runs run mode nRunMode's registered role (the bus opened for a window role); with none, the "not
    // available" line and kExitNotAvailable. The role's exit code.
    int RunRole(int nRunMode);
    // True when every role and service that run mode nRunMode needs is in this build; otherwise logs the
    // "not available" line and sets m_nExitCode.
    bool CheckRoleAvailable(int nRunMode);

private:
    void DefaultPath();
    void AutoIndexer();
    bool InstallGate();
    // The steps of ParseCommandLine: the test options (true when a test was asked for), then the run-mode
    // options in their order of precedence (false when none matched).
    struct ModeArgs;
    bool ParseTestOptions(const MComLineArg& args);
    bool ParseModeOption(ModeArgs& ab, int& nRunMode);
    void ShowHelpBox(const std::string& sA);
    void Log(const std::string& sText);
    void LogNotAvailable(const std::string& sWhat);

    bool m_bExitDone = false;
};

// The process's application object.
extern CZubrick2App theApp;

namespace zu {

// Option matching of the command line. sArg is one argument as the argument reader gives it. The option
// part (before a ':' or '=') loses enclosing double quotes and any leading '/', '\' and '-' and is compared
// with sName without regard to ASCII case; the value after the separator is taken exactly as given. True
// when the option part is sName: sValue is then the value ("" when there is no separator).
bool MatchOption(const std::string& sArg, const std::string& sName, std::string& sValue);
// When sFile holds "::", the text after the first "::" becomes sFolder and the text before it stays in
// sFile; otherwise both stay as they are.
void SplitFolderFile(std::string& sFile, std::string& sFolder);
// The value of a whole-line switch: true when sPrefix is not empty, the trimmed line is longer than
// sPrefix, begins with it (case-insensitive) and the rest holds no blank or tab; the rest goes to sValue
// (emptied first).
bool GetSwitchValue(const std::string& sComLine, const std::string& sPrefix, std::string& sValue);
// The help box: its text (for the first argument sA and the raw command line) and its title, "Command
// Line Options" for a help request and "Invalid Options" otherwise.
std::string BuildHelpText(bool bHelpRequest, const std::string& sRawComLine, std::string& sTitle);
// True for the help requests "?", "-?", "/?", "-h", "--help" and "/help".
bool IsHelpRequest(const std::string& sArg);
// A command-line folder made absolute (relative to the current folder) with one trailing '/' in sFolder.
// False with sProblem ("it does not exist", "it is a file, not a folder", "it cannot be read (...)").
bool ResolveCommandLineFolder(const std::string& sIn, std::string& sFolder, std::string& sProblem);

} // namespace zu
