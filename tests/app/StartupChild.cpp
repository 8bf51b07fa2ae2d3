// Stand-in roles, the installed-index fixture and the second-process runner of the start-up tests; the
// second process enters through the test StartupChild.RunApp (StartupChildTest.cpp).
#include "StartupChild.h"

#include "app/CAppRoles.h"
#include "app/CZubrick2App.h"
#include "base/db/CIndexSchema.h"
#include "base/db/CSysSettings.h"
#include "base/db/MLiteDb.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace zu::test {

// Without ZUFINDER_HOME the file lands in /tmp. WithSlash supplies the separator, so sName is
// given without a leading slash.
std::string HomeFile(const std::string& sName)
{
    const char* pszHome = std::getenv("ZUFINDER_HOME");
    return zu::WithSlash(pszHome ? pszHome : "/tmp") + sName;
}

namespace {

// Opens, appends and closes on each call, so the lines stand in call order and are written out
// before RoleLog reads them. A second process with the same ZUFINDER_HOME adds to the same file.
void Note(const std::string& sLine)
{
    std::ofstream out(HomeFile("roles.txt"), std::ios::app);
    out << sLine << "\n";
}

constexpr const char* kArgsVar = "ZU_CHILD_ARGS";
// RunApp in StartupChildTest.cpp splits ZU_CHILD_ARGS at this same character, so both places must
// change together, and an argument must not contain it.
constexpr char kArgSep = '\x1f';

} // namespace

void RegisterStandInRoles()
{
    CAppRoles::Clear();
    for (int nMode : {7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 22, 23, 24, 25, 26}) {
        CAppRoles::Role role;
        // The mode is captured by value because the loop variable is gone when the role runs. The
        // line shows both this number and the application's own m_nRunMode, so a role reached
        // under another mode is noticed.
        role.fnRun = [nMode](CZubrick2App& app) {
            Note("role " + std::to_string(nMode) + " mode=" + std::to_string(app.m_nRunMode) + " folder=[" +
                 app.m_sCmdFolder + "] file=[" + app.m_sCmdFile + "] firsttick=" +
                 (app.m_bFirstTickReindex ? "1" : "0") + " settings=" + (app.m_bSettingsLoaded ? "1" : "0"));
            return 0;
        };
        CAppRoles::Register(nMode, role);
    }
    CAppRoles::Services& svc = CAppRoles::Svc();
    // False answers that the install had no work, so start-up goes on to the role.
    svc.fnInstall = [](CZubrick2App&, bool bResume, bool) {
        Note(std::string("install resume=") + (bResume ? "1" : "0"));
        return false;
    };
    svc.fnCompleteInitialIndexing = [](CZubrick2App&, bool bRelease) {
        Note(std::string("complete release=") + (bRelease ? "1" : "0"));
        return false;
    };
    svc.fnPatch2 = [](CZubrick2App&, bool bRefresh) {
        Note(std::string("patch2 refresh=") + (bRefresh ? "1" : "0"));
        return true;
    };
    svc.fnUninstall = [](CZubrick2App& app) {
        Note("uninstall");
        // Keeps the exit path from writing the settings back after the uninstall.
        app.m_bNoSaveSettings = true;
    };
    svc.fnSetAutoIndexRunKey = [](CZubrick2App&) { Note("autoindex-run-key"); };
    svc.fnStartContextServer = [](CZubrick2App&, bool bShowUi) {
        Note(std::string("start-context ui=") + (bShowUi ? "1" : "0"));
    };
    svc.fnStopContextServer = [](CZubrick2App&) { Note("stop-context"); };
}

std::string RoleLog()
{
    return ReadFile(HomeFile("roles.txt"));
}

void ClearRoleLog()
{
    std::remove(HomeFile("roles.txt").c_str());
}

bool MakeInstalledIndex(bool bInterrupted)
{
    CIndexSchema::Register();
    MLiteDb db;
    if (!db.PreOpen(zu::DataFolder(), false, "app_tests") || !db.Open()) {
        return false;
    }
    // The deferred keys of all partitions go into one transaction. bOk chains the steps: after the
    // first failure the later ones are skipped and the function returns false.
    bool bOk = db.BeginTrans();
    for (int n = 0; bOk && n < CIndexSchema::PartitionCount(); ++n) {
        bOk = db.Part_CrKeys5(n);
    }
    bOk = bOk && db.CommitTrans();
    bOk = bOk && db.SysSetting_Update(zu::sys::kIndexStatus, "1") &&
          db.SysSetting_Update(zu::sys::kPostInstallDone, "1") && db.SysSetting_Update(17, bInterrupted ? "1" : "0");
    // Asks the database itself whether it counts as installed, so a fixture that no longer fits
    // the schema fails here and not later inside a start-up test.
    bOk = bOk && db.IsSchemaComplete() && db.IsInitialIndexComplete();
    db.Close();
    return bOk;
}

std::string LogText()
{
    return ReadFile(zu::LogsFolder() + "Zu-Finder.log");
}

bool StartAppChild(CSpawn& spawn, const std::vector<std::string>& arrArgs, bool bRoles, const std::string& sOutput)
{
    std::string sArgs;
    // The separator goes before each argument but the first: "/Search" and "/x" become "/Search",
    // 0x1F, "/x". An empty list gives an empty string, which RunApp reads as no arguments.
    for (size_t i = 0; i < arrArgs.size(); ++i) {
        sArgs += (i ? std::string(1, kArgSep) : std::string()) + arrArgs[i];
    }
    spawn.SetEnv(kArgsVar, sArgs);
    spawn.SetEnv("ZU_CHILD_ROLES", bRoles ? "1" : "0");
    return StartTestChild(spawn, "StartupChild.RunApp", sOutput);
}

bool StartTestChild(CSpawn& spawn, const std::string& sTest, const std::string& sOutput)
{
    spawn.SetEnv("ZU_TEST_CHILD", "1"); // keeps this test's ZUFINDER_HOME in the child
    spawn.SetEnv("ZU_CHILD_KIND", sTest);
    spawn.SetOutput(sOutput);
    // The full test name as filter makes the child run that one test; the variables set above
    // reach it through its environment.
    return spawn.Start({"--gtest_filter=" + sTest}, SelfExe());
}

} // namespace zu::test
