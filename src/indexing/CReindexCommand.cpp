// The command-line re-index: one ReindexDb request in delegation mode 0.
#include "indexing/CReindexCommand.h"

#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "base/util/CUserMessage.h"

// Turns one command-line request into a crawler, a pass and an exit code. The database check comes
// first, then the pass loads its settings before ReindexDb uses them. ReindexDb either crawls here
// or hands the request on, and its outcome is read from three places: the return value, the pass's
// flags and the crawler's status.
int RunCommandLineReindex(const std::string& sFolder, const CReindexEnv& env, CIndexProgress* pProgress, bool& bExitNow,
                          bool* pbDelegated)
{
    bExitNow = false;
    if (pbDelegated != nullptr) {
        *pbDelegated = false;
    }
    if (env.pDb == nullptr || !env.pDb->IsOpen()) {
        if (env.pLog != nullptr) {
            env.pLog->AlwaysLog("Reindex: the index database is not open");
        }
        return kReindexExitFailed;
    }
    CReindexPass pass(env);
    pass.LoadSysSettings();
    MFileFind finder;
    finder.GetIndexer().SetAppMode(1);
    finder.Init(env.pDb, env.pLog);
    if (env.pLog != nullptr) {
        env.pLog->AlwaysLog("ReindexDb...");
    }
    bool bDelegated = false;
    // ReindexDb trims its folder and adds a slash in place, so it gets a copy and the messages
    // below keep the caller's spelling.
    std::string sTarget = sFolder;
    const bool bOk = pass.ReindexDb(bDelegated, CReindexPass::kModeAuto, finder, pProgress, -2, sTarget);
    bExitNow = pass.m_bExitNow;
    if (pbDelegated != nullptr) {
        *pbDelegated = bDelegated;
    }
    if (bDelegated) {
        // The pass runs in the AutoIndexer's process, so this one has nothing to show of it: say where it went.
        const std::string sText =
            (sFolder.empty() ? std::string("Every index path") : "The folder \"" + sFolder + "\"") +
            " is re-indexed by the running AutoIndexer; its window shows the progress.";
        if (env.pLog != nullptr) {
            env.pLog->AlwaysLog("ReindexDb handed to the AutoIndexer: " +
                                (sFolder.empty() ? "every index path" : sFolder));
        }
        CUserMessage(sText, env.pDb->GetDarkMode(), MB_OK | MB_ICONINFORMATION).PrintOrShow(false);
    }
    // ReindexDb returns false for a request handed on, so bDelegated has to count as success here.
    if (bOk || bDelegated) {
        return kReindexExitOk;
    }
    // Only a crawl whose own status is good gives the step code; a cancelled crawl whose history
    // step also failed still returns kReindexExitCancelled.
    if (pass.m_bStepFailed && finder.m_status.Ok()) {
        return kReindexExitStepFailed;
    }
    return finder.m_status.IsCancelled() ? kReindexExitCancelled : kReindexExitFailed;
}
