// The options dialog's save transaction.
#include "config/CConfigSave.h"

#include "base/db/MLiteDb.h"

// Judges the steps by sErrors alone, since they return nothing: a step that fails without adding a
// line would be committed.
CConfigSave::Result CConfigSave::Run(MLiteDb& db, const std::vector<Step>& arrSteps)
{
    Result res;
    if (!db.IsOpen()) {
        res.status = zu::Status::InvalidArgument("The index database is not open.\r\n");
        return res;
    }
    if (!db.BeginTrans()) {
        res.status = zu::Status::Busy("The index database is busy: the changes could not be saved. " +
                                      db.GetLastErrorText() + "\r\n");
        return res;
    }
    std::string sErrors;
    // Every step runs even after a failure, so the user gets all errors at once.
    for (const Step& fnStep : arrSteps) {
        fnStep(sErrors);
    }
    // The commit is tried only without errors.
    if (sErrors.empty() && db.CommitTrans()) {
        res.status = zu::Status::Success();
        return res;
    }
    // Still empty here means the commit failed; its text is fetched before the rollback can
    // replace it.
    if (sErrors.empty()) {
        sErrors = "The changes could not be committed: " + db.GetLastErrorText() + "\r\n";
    }
    db.RollbackTrans();
    res.status = zu::Status::Failed(sErrors);
    return res;
}
