// The entry of run mode 26: the headless integrated test with its result as the exit code.
#include "diag/ZuIntegratedTest.h"

#include "base/log/CLogMgr.h"
#include "base/util/ZuStrings.h"
#include "diag/CIntegratedTesterHeadless.h"
#include "query/CQueryEngine.h"

#include <cstdio>

// Fills a headless tester from the arguments, runs it once and passes on its outcome. pSettings
// serves as both the log and the report folder source, and the profile name is trimmed first. A
// failure goes to the log, if there is one, and to standard error.
int RunIntegratedTestHeadless(MLiteDb* pDb, CLogMgr* pSettings, CQueryEngine* pEngine, const std::string& sProfile,
                              bool bOpenReport, std::string* psReportPath)
{
    CQueryEngine ownEngine;
    // The local engine is bound only when a database is there to bind it to; with neither, the
    // tester receives a null engine. It lives until the function returns, so it outlasts the run.
    if (!pEngine && pDb) {
        ownEngine.Init(pDb, pSettings);
        pEngine = &ownEngine;
    }
    CIntegratedTesterHeadless run;
    run.pDb = pDb;
    run.pReportFolderSource = pSettings;
    run.pEngine = pEngine;
    run.pLog = pSettings;
    run.sProfile = zu::Trim(sProfile);
    run.bOpenReport = bOpenReport;
    std::string sReportPath;
    const bool bPass = run.RunQueryEngine(sReportPath);
    if (!bPass) {
        const std::string sLine = "IntegratedTest QueryEngine failed" +
                                  (run.status.sMessage.empty() ? std::string() : ": " + run.status.sMessage);
        if (pSettings) {
            pSettings->AlwaysLog(sLine);
        }
        std::fprintf(stderr, "%s\n", sLine.c_str());
    }
    if (!sReportPath.empty()) {
        std::printf("IntegratedTest QueryEngine %s: %s\n", bPass ? "PASS" : "FAIL", sReportPath.c_str());
        std::fflush(stdout);
    }
    if (psReportPath) {
        *psReportPath = sReportPath;
    }
    return run.nExitCode;
}
