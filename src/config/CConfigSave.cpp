// The options dialog's save transaction.
#include "config/CConfigSave.h"

#include "base/db/MLiteDb.h"

CConfigSave::Result CConfigSave::Run(MLiteDb& db, const std::vector<Step>& arrSteps)
{
    Result res;
    if (!db.IsOpen()) {
        res.sErrors = "The index database is not open.\r\n";
        return res;
    }
    if (!db.BeginTrans()) {
        res.sErrors = "The index database is busy: the changes could not be saved. " + db.GetLastErrorText() + "\r\n";
        return res;
    }
    for (const Step& fnStep : arrSteps) {
        fnStep(res.sErrors);
    }
    if (res.sErrors.empty() && db.CommitTrans()) {
        res.bCommitted = true;
        return res;
    }
    if (res.sErrors.empty()) {
        res.sErrors = "The changes could not be committed: " + db.GetLastErrorText() + "\r\n";
    }
    db.RollbackTrans();
    return res;
}
