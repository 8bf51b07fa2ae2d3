// The plan-table writer: the plan tables' DDL, zPlan tables and their fill records.
#include "base/db/CCacheExtender.h"

#include "base/db/MLiteDb.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One transaction over the connection's TEMP tables: a deferred BEGIN when the connection has none open
// (the index file is not written, so its write lock is never asked for), else a savepoint inside the
// caller's transaction.
class WriteScope
{
public:
    explicit WriteScope(MLiteDb& db) : m_db(db), m_bOwn(!db.IsInTrans())
    {
        m_bOpen = m_db.Exec_NoRowCt(m_bOwn ? "BEGIN" : "SAVEPOINT zplan_write", false, true);
    }
    ~WriteScope()
    {
        if (m_bOpen) {
            Rollback();
        }
    }
    bool IsOpen() const { return m_bOpen; }
    bool Commit()
    {
        if (!m_bOpen) {
            return false;
        }
        if (!m_db.Exec_NoRowCt(m_bOwn ? "COMMIT" : "RELEASE zplan_write", false, true)) {
            Rollback();
            return false;
        }
        m_bOpen = false;
        return true;
    }
    void Rollback()
    {
        if (m_bOwn) {
            m_db.Exec_NoRowCt("ROLLBACK", false, false);
        } else {
            m_db.Exec_NoRowCt("ROLLBACK TO zplan_write", false, false);
            m_db.Exec_NoRowCt("RELEASE zplan_write", false, false);
        }
        m_bOpen = false;
    }

private:
    MLiteDb& m_db;
    bool m_bOwn;
    bool m_bOpen = false;
};

} // namespace

std::string CCacheExtender::PlanTablesSql()
{
    // FtsQueryPlan as the index schema makes it; AUTOINCREMENT so that a PlanID, which names a zPlan
    // table, is never handed out twice, even after the plans were cleared.
    return "CREATE TABLE IF NOT EXISTS FtsQueryPlan("
           "PlanID INTEGER PRIMARY KEY AUTOINCREMENT,"
           "Wildcard TEXT NOT NULL UNIQUE,"
           "CompileChecksum INTEGER NOT NULL DEFAULT 0,"
           "CompileDurFull INTEGER NOT NULL DEFAULT 0,"
           "CompileDurIncremental INTEGER NOT NULL DEFAULT 0,"
           "PlanTables TEXT NOT NULL DEFAULT '',"
           "PlanComplexity INTEGER NOT NULL DEFAULT -1,"
           "PlanIds TEXT NOT NULL DEFAULT '',"
           "PlanIds2 TEXT NOT NULL DEFAULT '');";
}

std::string CCacheExtender::FillTableSql()
{
    return std::string("CREATE TEMP TABLE IF NOT EXISTS ") + kFillTable +
           "("
           "PlanID INTEGER PRIMARY KEY,"      // the zPlan table's plan
           "Wildcard TEXT NOT NULL,"          // the pattern the rows were collected for
           "IndexState INTEGER NOT NULL,"     // MAX(FileID) of Uri the fill saw
           "PlanChecksum INTEGER NOT NULL);"; // CompileChecksum of the plan the rows came from
}

bool CCacheExtender::TempTableExists(const std::string& sName)
{
    int nCount = 0;
    return m_pDb->QueryOneInt_s("SELECT COUNT(*) FROM sqlite_temp_master WHERE type='table' AND name=?1", sName, nCount,
                                false) &&
           nCount > 0;
}

bool CCacheExtender::PreInit72(MLiteDb* pDb)
{
    m_pDb = nullptr;
    if (pDb == nullptr || !pDb->IsOpen()) {
        return false;
    }
    // The index is written only when it lacks the plans' table (an index of an old build): a reader
    // process must not need the write lock here, nor change the index's schema.
    // EXISTS stops at the table, which a new index makes among its first: a count read the whole schema
    // (~3,000 rows) at every process's first search.
    int nCount = 0;
    if (!pDb->QueryOneInt("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='FtsQueryPlan')",
                          nCount, false) ||
        (nCount == 0 && !pDb->Exec_NoRowCt(PlanTablesSql(), false, true))) {
        return false;
    }
    if (!pDb->Exec_NoRowCt(FillTableSql(), false, true)) {
        return false;
    }
    m_pDb = pDb;
    return true;
}

bool CCacheExtender::DropTables(MLiteDb& db, const char* pszSchema, bool bFillTable, int& nDropped)
{
    nDropped = 0;
    CStringArray arrTables;
    {
        const std::string sMaster = std::string(pszSchema) + ".sqlite_master";
        MLiteStmtPtr pList(db.StmtGet_SingleUse("SELECT name FROM " + sMaster +
                                                    " WHERE type='table' AND (name GLOB 'zPlan_[0-9]*' OR name=?1)",
                                                false, true));
        if (pList == nullptr) {
            return false;
        }
        pList->Bind_TextStatic(1, bFillTable ? kFillTable : "");
        while (pList->Step_Row()) {
            arrTables.push_back(pList->GetColumn_Text(0));
        }
        if (pList->HasError()) {
            return false;
        }
    } // finalized before the tables it listed are dropped
    for (const std::string& sName : arrTables) {
        std::string sQuoted; // the name as an SQL identifier
        for (char ch : sName) {
            sQuoted += ch == '"' ? "\"\"" : std::string(1, ch);
        }
        if (!db.Exec_NoRowCt("DROP TABLE IF EXISTS " + std::string(pszSchema) + ".\"" + sQuoted + "\"", false, true)) {
            return false;
        }
        ++nDropped;
    }
    return true;
}

std::string CCacheExtender::ZTableName(int nPlanID)
{
    return "zPlan_" + std::to_string(nPlanID);
}

bool CCacheExtender::CreateZTable(const std::string& sName)
{
    if (m_pDb == nullptr) {
        return false;
    }
    return m_pDb->Exec_NoRowCt("CREATE TEMP TABLE IF NOT EXISTS " + sName +
                                   "(FileID INTEGER PRIMARY KEY, UseCt INTEGER NOT NULL)",
                               false, false);
}

bool CCacheExtender::IsZTableCurrent(int nPlanID, const std::string& sWildcard, int64_t nIndexState,
                                     int64_t nPlanChecksum)
{
    if (m_pDb == nullptr || nPlanID < 0) {
        return false;
    }
    MLiteStmtPtr pStmt(m_pDb->StmtGet(std::string("SELECT COUNT(*) FROM temp.") + kFillTable +
                                          " WHERE PlanID=?1 AND Wildcard=?2 AND IndexState=?3 AND PlanChecksum=?4",
                                      false, false));
    if (pStmt == nullptr) {
        return false;
    }
    pStmt->Bind_Int(1, nPlanID);
    pStmt->Bind_TextStatic(2, sWildcard);
    pStmt->Bind_Int64(3, nIndexState);
    pStmt->Bind_Int64(4, nPlanChecksum);
    const bool bRecord = pStmt->Step_Row() && pStmt->GetColumn_Int(0) > 0;
    pStmt.reset();
    // The record and the table are written together; a table dropped by someone else since is refilled.
    return bRecord && TempTableExists(ZTableName(nPlanID));
}

bool CCacheExtender::WriteZTable(int nPlanID, const std::string& sWildcard,
                                 const std::unordered_map<int64_t, int64_t>& mapUseCounts, int64_t nIndexState,
                                 int64_t nPlanChecksum)
{
    if (m_pDb == nullptr || nPlanID < 0) {
        return false;
    }
    const std::string sName = ZTableName(nPlanID);
    bool bOk = false;
    {
        WriteScope scope(*m_pDb);
        // The table is emptied rather than dropped: a statement of this connection that still reads it
        // (the last search's) would make DROP TABLE fail.
        // A connection opened again since PreInit72 has lost its TEMP tables: the records' table comes back.
        bOk = scope.IsOpen() && m_pDb->Exec_NoRowCt(FillTableSql(), false, true) && CreateZTable(sName) &&
              m_pDb->Exec_NoRowCt("DELETE FROM temp." + sName, false, true);
        if (bOk && !mapUseCounts.empty()) {
            std::vector<std::pair<int64_t, int64_t>> arrRows(mapUseCounts.begin(), mapUseCounts.end());
            std::sort(arrRows.begin(), arrRows.end()); // in key order: the B-tree is written front to back
            const MLiteStmtPtr pIns(
                m_pDb->StmtGet_SingleUse("INSERT INTO temp." + sName + "(FileID,UseCt)VALUES(?1,?2)", false, true));
            bOk = pIns != nullptr;
            for (std::size_t i = 0; bOk && i < arrRows.size(); ++i) {
                bOk = pIns->Bind_Int64(1, arrRows[i].first) && pIns->Bind_Int64(2, arrRows[i].second) && pIns->ExecSl();
            }
        }
        bOk = bOk && m_pDb->Exec_NoRowCt("ANALYZE temp." + sName, false, false);
        if (bOk) {
            const MLiteStmtPtr pRec(m_pDb->StmtGet(std::string("INSERT OR REPLACE INTO temp.") + kFillTable +
                                                       "(PlanID,Wildcard,IndexState,PlanChecksum)VALUES(?1,?2,?3,?4)",
                                                   false, true));
            bOk = pRec != nullptr && pRec->Bind_Int(1, nPlanID) && pRec->Bind_TextStatic(2, sWildcard) &&
                  pRec->Bind_Int64(3, nIndexState) && pRec->Bind_Int64(4, nPlanChecksum) && pRec->ExecSl();
        }
        bOk = bOk && scope.Commit(); // a failure rolls everything back
    }
    if (!bOk) {
        DropZTable(nPlanID);
    }
    return bOk;
}

bool CCacheExtender::DropZTable(int nPlanID)
{
    if (m_pDb == nullptr || nPlanID < 0) {
        return false;
    }
    // The record goes even when the table cannot: a table without a record is never used as it stands.
    const bool bRecord =
        m_pDb->Exec_NoRowCt(FillTableSql(), false, true) &&
        m_pDb->Exec_NoRowCt(std::string("DELETE FROM temp.") + kFillTable + " WHERE PlanID=" + std::to_string(nPlanID),
                            false, true);
    const bool bTable = m_pDb->Exec_NoRowCt("DROP TABLE IF EXISTS temp." + ZTableName(nPlanID), false, true);
    return bRecord && bTable;
}
