// The role registry: how start-up reaches the roles whose code lives above the application core (the
// main window, the AutoIndexer, the command-line re-index, the tools, the tester, the install), without
// the core including those folders. The executable's main fills it from the libraries that are built in;
// start-up looks a run mode's role up and runs it. A run mode whose role is not registered ends with one
// log line saying that the role is not available in this build and a non-zero exit code; nothing stands
// in for a missing role.
//
// Besides the run-mode roles it holds the services of later parts that start-up calls along the way (the
// install transition, the patch pass, uninstall, the autostart entry, the companion server, the
// install-mutex self tests) and the hooks that initialise the process's shared engines. An empty service
// means "not in this build".
//
// Threading: filled on the main thread before start-up; read-only afterwards.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CZubrick2App;

class CAppRoles
{
public:
    // A role runs the whole job of its run mode (a modal window or a headless job) and returns the process
    // exit code (0 when the job did what it was asked).
    using RoleFn = std::function<int(CZubrick2App&)>;

    struct Role
    {
        std::string sName; // for the log line, e.g. "File Duplicates tool"
        RoleFn fnRun;
        bool bWindow = false; // shows a window: needs a display and listens on the broadcast bus
        std::string sBusRole; // the name it listens under on the bus ("" none), e.g. "AutoIndexer"
    };

    // Registers the role of run mode nRunMode (replacing an earlier one).
    static void Register(int nRunMode, Role role);
    // The role of nRunMode, or nullptr when none is registered.
    static const Role* Find(int nRunMode);
    // The name of the role that run mode nRunMode runs, registered or not ("" for the modes that need
    // none), for the "not available" line.
    static std::string RoleName(int nRunMode);
    // Forgets every role and service (tests).
    static void Clear();

    // The services of later parts that start-up calls.
    struct Services
    {
        // The install transition (first run, or an interrupted install resumed): true when one ran.
        std::function<bool(CZubrick2App&, bool bResume, bool bIndexExists)> fnInstall;
        // Completes an interrupted initial index; true when an install transition ran.
        std::function<bool(CZubrick2App&, bool bRelease)> fnCompleteInitialIndexing;
        // The patch pass after an install or update: true when the schema is complete afterwards.
        std::function<bool(CZubrick2App&, bool bRefresh)> fnPatch2;
        std::function<void(CZubrick2App&)> fnUninstall;
        // The first run's wizard: the user confirms the index paths before the first index is built.
        std::function<void(CZubrick2App&)> fnConfigWizard;
        // Writes or removes the AutoIndexer's log-on start entry after the AutoIndex setting.
        std::function<void(CZubrick2App&)> fnSetAutoIndexRunKey;
        std::function<void(CZubrick2App&, bool bShowUi)> fnStartContextServer;
        std::function<void(CZubrick2App&)> fnStopContextServer;
        // The install-mutex self tests; each result is the process exit code.
        std::function<int()> fnInstallMutexSelfTest;
        std::function<int(const std::string& sMutexName)> fnInstallMutexProbe;
        std::function<int(const std::string& sMutexName)> fnInstallMutexHold;
        // Run when the process starts and again once the settings are loaded (engines of later parts; the
        // query engine is the application object's own).
        std::vector<std::function<void(CZubrick2App&)>> arrInitHooks;
    };
    static Services& Svc();

    // What start-up asks of the window layer, which app/ui fills in (zu::app::InstallWindowLayer) in an
    // executable with windows; empty, the program runs headless. Clear leaves it as it is.
    struct WindowLayer
    {
        // True when the process runs a widget application (a window role can show its windows).
        std::function<bool()> fnHasWindowSystem;
        // Starts delivering the broadcast bus's messages to the windows under sBusRole; the result is held
        // while the window role runs (nullptr: no bus).
        std::function<std::shared_ptr<void>(const std::string& sBusRole)> fnOpenBus;
        // Where what goes wrong inside a window is logged; an empty sink stops it.
        std::function<void(std::function<void(const std::string&)> fnSink)> fnSetLogSink;
    };
    static WindowLayer& Window();
};
