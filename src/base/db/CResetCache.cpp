// Clearing of the stored wildcard plans and their tables.
#include "base/db/CResetCache.h"

#include "base/db/CCacheExtender.h"
#include "base/db/MLiteDb.h"

bool CResetCache::GlobalCache_QueryPlans(MLiteDb* pDb, bool bVerbose)
{
    if (pDb == nullptr || !pDb->IsOpen()) {
        return false;
    }
    // One write transaction: taken at once (BEGIN IMMEDIATE), or a savepoint in the caller's transaction.
    const bool bOwn = !pDb->IsInTrans();
    if (!pDb->Exec_NoRowCt(bOwn ? "BEGIN IMMEDIATE" : "SAVEPOINT reset_plans", false, true)) {
        return false;
    }
    CStringArray arrTables;
    MLiteStmtPtr pList(pDb->StmtGet_SingleUse(
        "SELECT name FROM sqlite_master WHERE type='table' AND name GLOB 'zPlan_[0-9]*'", false, true));
    if (pList == nullptr) {
        pDb->Exec_NoRowCt(bOwn ? "ROLLBACK" : "ROLLBACK TO reset_plans; RELEASE reset_plans", false, false);
        return false;
    }
    while (pList->Step_Row()) {
        arrTables.push_back(pList->GetColumn_Text(0));
    }
    const bool bListed = !pList->HasError();
    pList.reset(); // finalized before the tables it listed are dropped
    if (!bListed) {
        pDb->Exec_NoRowCt(bOwn ? "ROLLBACK" : "ROLLBACK TO reset_plans; RELEASE reset_plans", false, false);
        return false;
    }

    // Tables that an older schema may lack are made first, so that clearing them cannot fail for that.
    bool bOk = pDb->Exec_NoRowCt(CCacheExtender::PlanTablesSql(), false, true);
    bOk = bOk && pDb->Exec_NoRowCt("DELETE FROM FtsQueryPlan", false, true);
    bOk = bOk && pDb->Exec_NoRowCt(std::string("DELETE FROM ") + CCacheExtender::kFillTable, false, true);
    for (std::size_t i = 0; bOk && i < arrTables.size(); ++i) {
        std::string sQuoted; // the name as an SQL identifier
        for (char ch : arrTables[i]) {
            sQuoted += ch == '"' ? "\"\"" : std::string(1, ch);
        }
        bOk = pDb->Exec_NoRowCt("DROP TABLE IF EXISTS \"" + sQuoted + "\"", false, true);
    }
    bOk = bOk && pDb->Exec_NoRowCt(bOwn ? "COMMIT" : "RELEASE reset_plans", false, true);
    if (!bOk) {
        if (bOwn) {
            pDb->Exec_NoRowCt("ROLLBACK", false, false);
        } else {
            pDb->Exec_NoRowCt("ROLLBACK TO reset_plans", false, false);
            pDb->Exec_NoRowCt("RELEASE reset_plans", false, false);
        }
        pDb->LogLine("GlobalCache_QueryPlans, failed: " + pDb->GetLastErrorText());
        return false;
    }
    if (bVerbose) {
        pDb->LogLine("GlobalCache_QueryPlans, plans cleared, zPlan tables dropped=" + std::to_string(arrTables.size()));
    }
    return true;
}
