// The entry of run mode 26: the headless integrated test with its result as the exit code.
#include "diag/ZuIntegratedTest.h"

#include "base/log/CLogMgr.h"
#include "diag/CIntegratedTesterHeadless.h"
#include "query/CQueryEngine.h"

#include <cstdio>

namespace {

std::string Trim(const std::string& s)
{
    const std::size_t nStart = s.find_first_not_of(" \t\r\n");
    if (nStart == std::string::npos) {
        return {};
    }
    const std::size_t nEnd = s.find_last_not_of(" \t\r\n");
    return s.substr(nStart, nEnd - nStart + 1);
}

} // namespace

int RunIntegratedTestHeadless(MLiteDb* pDb, CLogMgr* pSettings, CQueryEngine* pEngine, const std::string& sProfile,
                              bool bOpenReport, std::string* psReportPath)
{
    CQueryEngine ownEngine;
    if (!pEngine && pDb) {
        ownEngine.Init(pDb, pSettings);
        pEngine = &ownEngine;
    }
    CIntegratedTesterHeadless run;
    run.pDb = pDb;
    run.pReportFolderSource = pSettings;
    run.pEngine = pEngine;
    run.pLog = pSettings;
    run.sProfile = Trim(sProfile);
    run.bOpenReport = bOpenReport;
    std::string sReportPath;
    const bool bPass = run.RunQueryEngine(sReportPath);
    if (!bPass) {
        const std::string sLine =
            "IntegratedTest QueryEngine failed" + (run.sErrorText.empty() ? std::string() : ": " + run.sErrorText);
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
