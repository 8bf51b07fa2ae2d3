// Clearing of the stored wildcard plans: the rows of FtsQueryPlan, the connection's zPlan_<id> tables
// and their fill records, and the plan tables that older builds kept in the index file. A query engine that still holds
// a plan in memory rebuilds its table at its next wildcard search; a pattern without a stored plan is expanded again
// when next searched.
//
// Threading: runs on the thread that owns the connection.
#pragma once

class MLiteDb;

class CResetCache
{
public:
    // Removes every stored plan and plan table in one transaction (a savepoint, so it nests in a caller's
    // transaction). bVerbose logs the number of tables dropped. True on success; on failure nothing is
    // removed. A database without plan tables counts as success.
    static bool GlobalCache_QueryPlans(MLiteDb* pDb, bool bVerbose);
};
