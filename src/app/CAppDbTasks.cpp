// Statistics rows, the post-install pass and the database version check.
#include "app/CAppDbTasks.h"

#include "app/CDbPatch.h"
#include "app/CDbProgress.h"
#include "base/db/CIndexSchema.h"
#include "base/db/CSysSettings.h"
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"

#include <fmt/format.h>

// Runs the upkeep passes of the index database over a borrowed connection: rewriting its
// statistics, finishing an install and bringing an older database forward. Each pass gives up at
// once without a connection and reports through Log, which stays silent without a log object.
// Counts and the done flag travel through reference parameters, so the caller keeps them; only the
// reason of a failed PostInstall is held here. Patching itself is left to a CDbPatch made for the
// length of one call.
CAppDbTasks::CAppDbTasks(MLiteDb* pDb, CLogMgr* pLog) : m_pDb(pDb), m_pLog(pLog) {}

void CAppDbTasks::Log(const std::string& sText) const
{
    if (m_pLog) {
        m_pLog->AlwaysLog(sText);
    }
}

void CAppDbTasks::UpdateDbStats(CDbProgress* pProgress, bool bCounts, bool bSize, int& nIndexedCountNow)
{
    if (!m_pDb) {
        return;
    }
    if (pProgress) {
        pProgress->DisplayByLatency(false);
    }
    // The callback passes each text to the log even when there is no progress display.
    CSysSettings::WriteStats(*m_pDb, bCounts, bSize, nIndexedCountNow,
                             [&](const std::string& sText, int nLow, int nHigh) {
                                 if (pProgress) {
                                     pProgress->Display(0, sText);
                                     pProgress->PercentComplete(nLow, nHigh, true);
                                 }
                                 Log(sText);
                             });
}

bool CAppDbTasks::PostInstall(CDbProgress* pProgress, CFullTextIo* pReader, int nIndexedCountNow, int& nPostInstallDone)
{
    // Cleared before any early return, so a call never shows the reason of the one before.
    m_sError.clear();
    if (!m_pDb) {
        return false;
    }
    const std::string sTitle = "Zu-Finder 26.0 - Checking Stats...";
    if (pProgress) {
        pProgress->DisplayByLatency(false);
        pProgress->Display(2, sTitle);
    }
    if (m_pLog && m_pLog->GetDiagLevel() > 0) {
        Log(sTitle);
    }
    Log("PostInstall Start");
    std::string sSize;
    if (m_pLog) {
        m_pLog->GetDbSize(sSize, true);
    }
    {
        // No result is taken from PartitionKeys; the checks below read its outcome from the
        // connection. Its flag is true only for a count of 0.
        CDbPatch patch(m_pLog, m_pDb, pReader);
        patch.PartitionKeys(pProgress, nIndexedCountNow == 0);
    }
    // Tested before the completeness of the schema, so that corruption gets its own message and
    // nothing more is written by this pass.
    if (m_pDb->SqliteCorruptionDetected()) {
        m_sError = "the database reported corruption";
        Log("PostInstall stopped: " + m_sError);
        return false;
    }
    // A partitioning that stopped (a full disk) leaves the install unfinished: the flag stays clear, so
    // that the next start completes it.
    if (!m_pDb->IsOpen() || !m_pDb->IsSchemaComplete()) {
        m_sError = "the partition keys could not be completed: " + m_pDb->GetLastErrorText();
        Log("PostInstall failed, " + m_sError);
        return false;
    }
    // The full analysis first: the optimisation after it then finds nothing stale, where before it
    // analysed table by table, reloading every statistics row after each.
    if (pProgress) {
        pProgress->Display(1, "Analyzing");
        pProgress->Display(0, "Gathering Statistics...");
    }
    bool bOk = m_pDb->AnalyzeDb(true);
    if (pProgress) {
        pProgress->Display(0, "Optimizing...");
    }
    // The name index was written name by name; merged once, a name search reads one segment. A failure
    // costs only speed.
    if (bOk && !CIndexSchema::OptimizeNameTrigram(*m_pDb)) {
        Log("PostInstall, the name index could not be merged: " + m_pDb->GetLastErrorText());
    }
    // The && chain skips every step after the first failure. The merge above stays out of it: its
    // failure is logged and leaves bOk as it was.
    bOk = bOk && m_pDb->DoOptimize(nullptr);
    // Written last, so the stored flag can only be set once analysis and optimisation have
    // succeeded.
    bOk = bOk && m_pDb->SysSetting_Update(zu::sys::kPostInstallDone, 1);
    if (!bOk) {
        m_sError = "the statistics could not be written: " + m_pDb->GetLastErrorText();
        Log("PostInstall failed, " + m_sError);
        return false;
    }
    nPostInstallDone = 1;
    Log("PostInstall complete");
    if (m_pLog) {
        m_pLog->GetDbSize(sSize, true);
    }
    return true;
}

bool CAppDbTasks::CheckDbVersion(bool bReset, int& nIndexedCountNow,
                                 const std::function<void(const std::string&)>& fnIncompatible)
{
    if (!m_pDb) {
        return false;
    }
    MLiteStmtPtr pStmt(m_pDb->StmtGet_SingleUse("SELECT DbVersion,IndexedCountNow FROM IndexInfo"));
    // Without a statement the result is false and fnIncompatible is not called; that call is for a
    // statement that yields no row.
    if (!pStmt) {
        return false;
    }
    pStmt->Timing_Start();
    if (!pStmt->Step_Row()) {
        pStmt->TimingStop_Reset();
        pStmt.reset();
        Log("CheckDbVersion, the database has no IndexInfo row");
        if (fnIncompatible) {
            fnIncompatible(kIncompatibleText);
        }
        return false;
    }
    const int nVersion = pStmt->GetColumn_Int(0);
    nIndexedCountNow = pStmt->GetColumn_Int(1);
    // Both columns are copied out before the statement ends. It is released before patching
    // because SQLite refuses some schema changes while a read is open on the same connection.
    pStmt->TimingStop_Reset();
    pStmt.reset();

    if (nVersion > CDbPatch::kCurrentVersion) {
        Log(fmt::format("CheckDbVersion, the database is at version {}, newer than this program's {}: it was "
                        "written by a newer Zu-Finder and is used as it is, without patching",
                        nVersion, CDbPatch::kCurrentVersion));
        return true;
    }
    if (nVersion < CDbPatch::kCurrentVersion) {
        CDbPatch patch(m_pLog, m_pDb);
        const int nReached = patch.ApplyPatches(nVersion);
        if (nReached < CDbPatch::kCurrentVersion) {
            Log(fmt::format("CheckDbVersion, the database stays at version {} until the next start", nReached));
        }
        // Reached only for a database that was below the current version, and also when its
        // patches stopped short.
        if (bReset) {
            // Clearing and refilling share one transaction, so a failed commit brings the old list
            // back. If none could be begun here, the commit and rollback below are skipped.
            const bool bTrans = m_pDb->BeginTrans();
            m_pDb->ClearFtsExts();
            CMapIntToInt setExts;
            const int nPdfChoice = patch.GetExts_fti(setExts, nullptr);
            // Only the keys, the extension IDs, are used; the cast keeps the compiler from warning
            // about the flag.
            for (const auto& [nExtID, nFlag] : setExts) {
                (void)nFlag;
                m_pDb->Add_FtsExt(nExtID, false);
            }
            // Choice 1 writes the .pdf row with 700, choice 2 with 1000; any other value writes no
            // such row.
            if (nPdfChoice == 1) {
                patch.InsertOrUpdateExt(".pdf", 700, 16000);
            } else if (nPdfChoice == 2) {
                patch.InsertOrUpdateExt(".pdf", 1000, 16000);
            }
            if (bTrans && !m_pDb->CommitTrans()) {
                m_pDb->RollbackTrans();
                Log("CheckDbVersion, the default text-indexed extensions could not be written: " +
                    m_pDb->GetLastErrorText());
            }
        }
    }
    return true;
}
