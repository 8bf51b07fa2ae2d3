// The common base of the search SQL generators.
#include "query/CQueryEngineBase.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "query/ZuSqlClauses.h"

#include <fmt/printf.h>

#include <chrono>

// Reads table PATH into a map for the SQL generators that derive from this class, and reports how
// that went. The load counts as a whole: a failure is described in the search's diagnostics and in
// the log, while a success is timed if diagnostics are asked for. pDb must be set before the load;
// pLog may be null.
CQueryEngineBase::~CQueryEngineBase() = default;

bool CQueryEngineBase::LoadFolderPaths(CMapIntToStr& mapPaths, std::string& sDiag, int nDiagLevel,
                                       const char* pszEngine)
{
    const auto tLoad = std::chrono::steady_clock::now();
    MLiteStmtPtr pPaths(pDb->StmtGet_SingleUse("SELECT Path,PathID FROM PATH"));
    // A statement that could not be prepared counts as a failed load, because && then skips the
    // read.
    const bool bLoaded = pPaths && pDb->SelectRowsEx11(pPaths.get(), mapPaths, 500083);
    pPaths.reset();
    if (!bLoaded) {
        zu::AppendDiagBanner(sDiag, "Search Error");
        sDiag += "The folder paths could not be loaded: " + pDb->GetLastErrorText() + "\r\n";
        if (pLog) {
            pLog->AlwaysLog(
                fmt::sprintf("QueryIndex, %s could not load the folder paths: %s", pszEngine, pDb->GetLastErrorText()));
        }
        return false;
    }
    if (nDiagLevel != 0) {
        const auto nMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tLoad).count();
        const std::string sLine = fmt::sprintf("Duration LoadPaths =%d (%s)\r\n", static_cast<int>(nMs), pszEngine);
        zu::AppendDiagBanner(sDiag, "One time LoadPaths");
        sDiag += sLine;
        if (pLog) {
            pLog->AlwaysLog(sLine);
        }
    }
    return true;
}
