// The application object's ties to the desktop: the six folder verbs in the file managers, the companion
// context server's log-on entry, start, stop and take-over from the older version, and the help topics.
#include "app/CAppRoles.h"
#include "app/CProcessLauncher.h"
#include "app/CReg.h"
#include "app/CZubrick2App.h"
#include "base/db/CSysSettings.h"
#include "base/util/CUserMessage.h"
#include "platform/CFolderVerbFiles.h"
#include "platform/CSpawn.h"
#include "platform/ZuAtomicFile.h"
#include "platform/ZuContextServer.h"
#include "platform/ZuLoopbackHttp.h"
#include "platform/ZuPaths.h"
#include "platform/ZuQuoting.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {

// The verbs in the order they are processed, with the SysSetting id of each one's switch.
struct ShellVerb
{
    const char* pszVerb;
    const char* pszCaption;
    int nSysId;
};
// ShellIntFunc walks this table from the top and leaves the loop at the first verb that reports
// failure, so a stop at FindDups leaves FindTypes and FolderSize as they were. Each id here must
// also stand in zu::sys::kVerbIds, where its position is looked up.
constexpr ShellVerb kShellVerbs[] = {
    {"Search", "Zu-Finder", zu::sys::kVerbSearch},
    {"Reindex", "Zu-Finder Reindex", zu::sys::kVerbReindex},
    {"FileAnalyzer", "Zu-Finder File Analyzer", zu::sys::kVerbAnalyzer},
    {"FindDups", "Zu-Finder File Duplicates", zu::sys::kVerbDups},
    {"FindTypes", "Zu-Finder Find Files Types", zu::sys::kVerbTypes},
    {"FolderSize", "Zu-Finder Folder Size", zu::sys::kVerbFolderSize},
};

// The older installation's companion is known by this piece of its path alone.
const char* const kOldFragment = "/Velbrosoft/Zu-Finder9.50/ZuContext/";
const char* const kOldAutostart = "zu-finder9.50-zucontext.desktop";
const char* const kOldAppSettingsKey = "SOFTWARE\\VelbroSoft\\Zu-Finder9.50\\App Settings";

// The request names a port, not an installation, so whichever companion listens there receives it.
// Both callers therefore first make sure that the companion they mean is running, and afterwards
// watch its process by path.
void SendContextServerShutdown()
{
    zu::LoopbackRequest req;
    req.nPort = zu::ContextServerPort();
    req.sMethod = "POST";
    req.sPath = "/v1/admin/shutdown";
    req.sUserAgent = "Zubrick2/1.0";
    req.nConnectMs = req.nSendMs = req.nReceiveMs = 1000;
    zu::SendLoopbackRequest(req); // every failure is silent: only the process ending counts
}

// True as soon as no companion whose path holds sFragment runs; a failing query counts as running.
bool WaitForContextServerExit(const std::string& sFragment, int nTimeoutMs)
{
    auto fnGone = [&]() {
        bool bRunning = false;
        return zu::QueryProcessImagePathContaining(zu::kContextServerExeName, sFragment, bRunning) && !bRunning;
    };
    // The steady clock keeps the wait at its length even when the system time is changed
    // meanwhile.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (std::chrono::steady_clock::now() < tEnd) {
        if (fnGone()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // One last query after the deadline catches an exit during the final sleep; with a timeout of
    // 0 it is the only query made.
    return fnGone();
}

bool AskSwitchContextServer(bool bDark)
{
    CUserMessage box("ZuContext 9.50 is running. Only one version can run at a time. Switch to this Zu-Finder's "
                     "ZuContext and make it the version that starts with Windows?",
                     bDark, MB_OKCANCEL | MB_ICONQUESTION);
    box.SetTitle("ZuContext");
    // Only the result 1 is consent. Any other result counts as a refusal, upon which
    // StartContextServer switches this installation's companion off.
    return box.DoSmall() == 1;
}

// The older installation's log-on entry and setting cleared; true when nothing of them is left in force.
bool RemoveOldContextServerKeys()
{
    std::string sError;
    if (!zu::RemoveFileIfThere(zu::AutostartFolder() + kOldAutostart, sError)) {
        return false;
    }
    CReg reg(HKEY_CURRENT_USER);
    // Three outcomes: a key that opens for writing gets the value 0, and the write decides the
    // result; a key that opens only for reading may still hold the setting in force, so the answer
    // is false; a key that opens neither way is taken as absent.
    if (reg.OpenExisting(kOldAppSettingsKey)) {
        const bool bOk = reg.WriteDword("ZuContext", 0);
        reg.Close();
        return bOk;
    }
    if (reg.OpenReadOnly(kOldAppSettingsKey)) {
        reg.Close();
        return false;
    }
    return true;
}

void ShowWarning(const std::string& sText, bool bDark)
{
    CUserMessage box(sText, bDark, MB_OK | MB_ICONEXCLAMATION);
    box.DoSmall();
}

} // namespace

std::string CZubrick2App::GetContextServerDir() const
{
    return zu::ContextServerDir(m_Settings.m_sAppPath);
}

std::string CZubrick2App::ContextServerAutostartPath()
{
    return zu::AutostartFolder() + "zu-finder-zucontext.desktop";
}

std::string CZubrick2App::ContextServerAutostartText(const std::string& sExe)
{
    // The path goes through DesktopExecArg because the Exec key has quoting rules of its own, and
    // a blank in a bare path would split it into two arguments. NoDisplay keeps the entry out of
    // the application menus.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=ZuContext\n"
           "Comment=Zu-Finder's companion context server\n"
           "Exec=" +
           zu::DesktopExecArg(sExe) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// With bAdd true, a verb whose switch is off is removed rather than skipped, so one call brings
// the entries in line with the settings; with bAdd false all switches are ignored and the verbs
// are removed.
void CZubrick2App::ShellIntFunc(bool bAdd, bool bSkipRunValues)
{
    for (const ShellVerb& v : kShellVerbs) {
        // nVerbs runs parallel to kVerbIds: an id found at position 3 there has its switch in
        // nVerbs[3]. An id absent from kVerbIds would yield an index past its last entry.
        const auto it = std::find(zu::sys::kVerbIds.begin(), zu::sys::kVerbIds.end(), v.nSysId);
        const bool bSwitch = m_Settings.m_Sys.nVerbs[static_cast<size_t>(it - zu::sys::kVerbIds.begin())] != 0;
        if (!_ShellIntFunc(bAdd && bSwitch, v.pszCaption, v.pszVerb)) {
            break;
        }
    }
    // Both flags must be cleared before the service hooks run, since the hooks are handed this
    // object and its settings. This happens even when bSkipRunValues ends the method right after.
    if (m_bNoSaveSettings) {
        m_Settings.m_bAutoIndex = false;
        m_Settings.m_bZuContext = false;
    }
    if (bSkipRunValues) {
        return;
    }
    CAppRoles::Services& svc = CAppRoles::Svc();
    if (svc.fnSetAutoIndexRunKey) {
        svc.fnSetAutoIndexRunKey(*this);
    }
    if (svc.fnStartContextServer) {
        svc.fnStartContextServer(*this, false);
    }
}

// The result tells the caller's loop whether to go on, not whether the verb is installed: a failed
// removal and a missing executable are logged and still return true.
bool CZubrick2App::_ShellIntFunc(bool bOn, const std::string& sCaption, const std::string& sVerb)
{
    const FolderVerb verb{"zufinder" + sVerb, sCaption, sVerb};
    const CFolderVerbFiles files;
    std::string sError;
    if (!bOn) {
        if (!files.Remove(verb, sError)) {
            m_Settings.AlwaysLog("_ShellIntFunc() remove, " + sError);
        }
        return true;
    }
    const std::string sExe = zu::ExecutablePath();
    struct stat st
    {
    };
    if (sExe.empty() || stat(sExe.c_str(), &st) != 0) {
        m_Settings.AlwaysLog("CZubrick2App::_ShellIntFunc() 5, file does not exist: " + sExe);
        return true;
    }
    if (files.Write(verb, sExe, sError)) {
        return true;
    }
    m_Settings.AlwaysLog("_ShellIntFunc() 1, " + sError);
    // A file manager that refused (a uca.xml that is not Thunar's, say) does not stop the others; the loop
    // stops only when none of the verb's entries could be written.
    struct stat stAny
    {
    };
    // Presence on disk is what counts here, so an entry from an earlier run also keeps the loop
    // going.
    return stat(files.DolphinPath(verb).c_str(), &stAny) == 0 || stat(files.NautilusPath(verb).c_str(), &stAny) == 0 ||
           stat(files.NemoPath(verb).c_str(), &stAny) == 0;
}

// Switches the companion off in memory, in the stored settings and at log-on, but leaves a running
// process alone; stopping is the work of StopContextServer.
void CZubrick2App::DisableContextServer()
{
    m_Settings.m_bZuContext = false;
    CReg reg(HKEY_CURRENT_USER);
    if (reg.OpenExisting(kAppSettingsKey)) {
        reg.WriteDword("ZuContext", 0);
        reg.Close();
    }
    std::string sError;
    if (!zu::RemoveFileIfThere(ContextServerAutostartPath(), sError)) {
        m_Settings.AlwaysLog("DisableContextServer, " + sError);
    }
}

// Runs in two stages. While the setting is on, the older version must first be ruled out or made
// to give way, and each failure there disables the companion and returns. Only then is the entry
// either removed and the server stopped, or the server launched and the entry written.
void CZubrick2App::StartContextServer(bool bShowUi)
{
    const bool bDark = m_Settings.m_bDarkTheme;
    if (m_Settings.m_bZuContext) {
        bool bRunning = false;
        if (!zu::QueryProcessImagePathContaining(zu::kContextServerExeName, kOldFragment, bRunning)) {
            ShowWarning("Could not determine whether ZuContext 9.50 is running. Ownership was not changed.", bDark);
            DisableContextServer();
            return;
        }
        if (bRunning) {
            if (!AskSwitchContextServer(bDark)) {
                DisableContextServer();
                return;
            }
            // The request comes first so that the old companion can end by itself within 4
            // seconds; only then is it terminated, with 2 more seconds to disappear. The calling
            // thread is blocked throughout.
            SendContextServerShutdown();
            if (!WaitForContextServerExit(kOldFragment, 4000)) {
                zu::TerminateProcessImagePathContaining(zu::kContextServerExeName, kOldFragment);
                if (!WaitForContextServerExit(kOldFragment, 2000)) {
                    ShowWarning("ZuContext 9.50 did not shut down. Ownership was not changed.", bDark);
                    DisableContextServer();
                    return;
                }
            }
        }
        // Done even when no old companion was running, because its log-on entry could otherwise
        // start it beside this one at the next log-on.
        if (!RemoveOldContextServerKeys()) {
            DisableContextServer();
            return;
        }
    }
    const std::string sEntry = ContextServerAutostartPath();
    std::string sError;
    if (!m_Settings.m_bZuContext) {
        if (!zu::RemoveFileIfThere(sEntry, sError)) {
            m_Settings.AlwaysLog("StartContextServer, " + sError);
        }
        StopContextServer();
        return;
    }
    const std::string sExe = zu::ContextServerExe(m_Settings.m_sAppPath);
    // The entry goes, so that log-on does not try a missing program, but m_bZuContext stays on and
    // a later call can succeed once the companion is installed.
    if (!zu::IsContextServerInstalled(m_Settings.m_sAppPath)) {
        zu::RemoveFileIfThere(sEntry, sError);
        m_Settings.AlwaysLog("Could_not_start, because file not found: " + sExe);
        return;
    }
    // A request for the UI launches the program even if the companion already runs; otherwise it
    // is launched only when none runs from this installation's folder.
    if (bShowUi || !zu::IsProcessRunningAtPath(zu::kContextServerExeName, GetContextServerDir())) {
        CProcessLauncher launcher(sExe, bShowUi ? std::vector<std::string>{"--show-ui"} : std::vector<std::string>{});
    }
    // Rewritten on each successful pass, also when nothing was launched, so the Exec path follows
    // an installation that has moved.
    if (!zu::WriteFileAtomic(sEntry, ContextServerAutostartText(sExe), 0644, sError)) {
        m_Settings.AlwaysLog("StartContextServer, " + sError);
    }
}

void CZubrick2App::StopContextServer()
{
    const std::string sDir = GetContextServerDir();
    // Leaving here also keeps the shutdown request from reaching a companion of another
    // installation on the same port.
    if (!zu::IsProcessRunningAtPath(zu::kContextServerExeName, sDir)) {
        return;
    }
    SendContextServerShutdown();
    // Twenty rounds of 200 ms give the server about 4 seconds to end before it is terminated.
    for (int i = 0; i < 20; ++i) {
        if (!zu::IsProcessRunningAtPath(zu::kContextServerExeName, sDir)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (zu::IsProcessRunningAtPath(zu::kContextServerExeName, sDir)) {
        zu::TerminateProcessAtPath(zu::kContextServerExeName, sDir);
    }
}

std::string CZubrick2App::HelpPagePath(const std::string& sTopic)
{
    static const char* const s_topics[] = {"zufinder-home", "zufinder-simple", "zufinder-advanced", "zufinder-explore"};
    std::string sFile = "index.html";
    // Only the four listed topics become file names; an empty or unknown topic leaves index.html,
    // so arbitrary text does not enter the path.
    for (const char* psz : s_topics) {
        if (sTopic == psz) {
            sFile = sTopic + ".html";
        }
    }
    const std::string sExeDir = zu::ExecutableFolder();
    // For an executable in /opt/zu/bin/ this tries /opt/zu/bin/share, /opt/zu/share and /opt/share
    // in turn, and the first regular file wins.
    for (const char* pszUp : {"", "../", "../../"}) {
        const std::string sPath = sExeDir + pszUp + "share/zu-finder/help/" + sFile;
        struct stat st
        {
        };
        if (stat(sPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            std::error_code ec;
            const std::filesystem::path p = std::filesystem::weakly_canonical(sPath, ec);
            // If the "../" parts cannot be resolved, the raw path still serves, as stat has just
            // found the file under it.
            return ec ? sPath : p.string();
        }
    }
    return "";
}

// Returns a reference to the one shared function object, so a caller can assign another opener,
// and ShowContextTips uses it from then on.
std::function<bool(const std::string& sPath, std::string& sError)>& CZubrick2App::HelpOpener()
{
    static std::function<bool(const std::string&, std::string&)> s_fn = [](const std::string& sPath,
                                                                           std::string& sError) {
        return CSpawn::StartDetached({sPath}, "xdg-open", &sError);
    };
    return s_fn;
}

// An installed companion takes precedence and gets the topic unchanged; the local help pages are
// only the fallback, and a missing page or failing opener ends in a warning.
void CZubrick2App::ShowContextTips(const std::string& sTopic)
{
    if (zu::IsContextServerInstalled(m_Settings.m_sAppPath)) {
        std::vector<std::string> arrArgs{"--tips"};
        if (!sTopic.empty()) {
            arrArgs.push_back(sTopic);
        }
        CProcessLauncher launcher(zu::ContextServerExe(m_Settings.m_sAppPath), arrArgs);
        return;
    }
    const std::string sPage = HelpPagePath(sTopic);
    if (sPage.empty()) {
        ShowWarning("The help pages are not installed: share/zu-finder/help/ was not found beside " +
                        zu::ExecutablePath() + ".",
                    m_Settings.m_bDarkTheme);
        return;
    }
    std::string sError;
    if (!HelpOpener()(sPage, sError)) {
        ShowWarning("The help page " + sPage + " could not be opened: " + sError, m_Settings.m_bDarkTheme);
    }
}
