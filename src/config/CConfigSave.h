// The options dialog's save as one database transaction: every page writes its difference between one
// BEGIN and one COMMIT; when any write failed, or the commit itself failed, everything is rolled back and
// the collected error text comes back for the user and the log, so that the index settings are either
// all as before or all as the user left the dialog.
//
// Threading: the thread that owns the connection.
#pragma once

#include "platform/ZuStatus.h"

#include <functional>
#include <string>
#include <vector>

class MLiteDb;

class CConfigSave
{
public:
    // One page's write: appends a line per failed statement to sErrors.
    using Step = std::function<void(std::string& sErrors)>;

    struct Result
    {
        // Ok: committed. Otherwise nothing was written, and the message holds the failed statements, one
        // per line (kBusy when the transaction could not begin).
        zu::Status status = zu::Status::Failed("");
    };

    // Begins a transaction, runs every step, and commits when none reported an error; otherwise (and
    // when the transaction cannot begin or commit) rolls back. A status that is not Ok means nothing was
    // written.
    static Result Run(MLiteDb& db, const std::vector<Step>& arrSteps);
};
