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
    // Tables that an older schema may lack are made first, so that clearing them cannot fail for that.
    bool bOk = pDb->Exec_NoRowCt(CCacheExtender::PlanTablesSql(), false, true) &&
               pDb->Exec_NoRowCt(CCacheExtender::FillTableSql(), false, true);
    bOk = bOk && pDb->Exec_NoRowCt("DELETE FROM FtsQueryPlan", false, true);
    // This connection's plan tables and records, and those that older builds kept in the index file.
    int nTemp = 0;
    int nKept = 0;
    bOk = bOk && CCacheExtender::DropTables(*pDb, "temp", false, nTemp);
    bOk = bOk && pDb->Exec_NoRowCt(std::string("DELETE FROM temp.") + CCacheExtender::kFillTable, false, true);
    bOk = bOk && CCacheExtender::DropTables(*pDb, "main", true, nKept);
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
        pDb->LogLine("GlobalCache_QueryPlans, plans cleared, zPlan tables dropped=" + std::to_string(nTemp + nKept));
    }
    return true;
}
