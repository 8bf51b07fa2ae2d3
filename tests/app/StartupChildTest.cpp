// The second process of the start-up tests: the application object run with the arguments of
// ZU_CHILD_ARGS (StartupChild.cpp starts it).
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

namespace {

// The second process: runs the application object with the arguments of ZU_CHILD_ARGS and ends with its
// exit code, before the test framework's own end.
TEST(StartupChild, RunApp)
{
    const char* pszKind = std::getenv("ZU_CHILD_KIND");
    const char* pszArgs = std::getenv("ZU_CHILD_ARGS");
    if (!pszKind || std::string(pszKind) != "StartupChild.RunApp" || !pszArgs) {
        GTEST_SKIP() << "runs only as the second process of a start-up test";
    }
    std::vector<std::string> arrArgs;
    std::string sArgs = pszArgs;
    if (!sArgs.empty()) {
        size_t nFrom = 0;
        for (;;) {
            size_t nSep = sArgs.find('\x1f', nFrom);
            arrArgs.push_back(sArgs.substr(nFrom, nSep == std::string::npos ? std::string::npos : nSep - nFrom));
            if (nSep == std::string::npos) {
                break;
            }
            nFrom = nSep + 1;
        }
    }
    const char* pszRoles = std::getenv("ZU_CHILD_ROLES");
    if (pszRoles && std::string(pszRoles) == "1") {
        zu::test::RegisterStandInRoles();
    } else {
        CAppRoles::Clear();
    }
    int nExit = 0;
    {
        CZubrick2App app;
        app.m_nExitNowWaitMs = 0;
        nExit = app.Run(arrArgs);
    }
    std::fflush(nullptr);
    _exit(nExit);
}

} // namespace
