// The options-dialog tests' index database.
#include "config/ConfigTestDb.h"

#include "app/CDbPatch.h"
#include "support/CorpusFixture.h"

namespace zu::test {

// Opens a new index, reads the schema version it was created with and hands that to the patch
// chain, so tests start from the current schema. Query results then come back as plain text rows
// that tests compare whole.
bool OpenConfigDb(MLiteDb& db, CLogMgr* pLog)
{
    if (pLog) {
        db.SetLogMgr(pLog);
    }
    if (!OpenNewIndex(db)) {
        return false;
    }
    int nVer = 0;
    db.QueryOneInt("SELECT DbVersion FROM IndexInfo", nVer);
    CDbPatch patch(pLog, &db);
    return patch.ApplyPatches(nVer) == CDbPatch::kCurrentVersion;
}

std::vector<std::string> Rows(MLiteDb& db, const std::string& sSql)
{
    std::vector<std::string> arr;
    MLiteStmtPtr pStmt = db.StmtGetPtr(sSql);
    if (!pStmt) {
        // A statement that cannot be prepared gives one bracketed row with the error, so it cannot
        // pass for an empty result.
        return {"<" + db.GetLastErrorText() + ">"};
    }
    while (pStmt->Step_Row()) {
        std::string sRow;
        for (int i = 0; i < pStmt->GetColumnCount(); ++i) {
            sRow += (i ? "|" : "") + (pStmt->GetColumn_IsNull(i) ? std::string("NULL") : pStmt->GetColumn_Text(i));
        }
        arr.push_back(sRow);
    }
    return arr;
}

} // namespace zu::test
