// The plan-table writer of the wildcard plan cache. A wildcard plan (a row of FtsQueryPlan) lists the words
// a pattern matched; its table zPlan_<PlanID> holds every file that contains any of those words, with
// their use counts summed, so that the search SQL joins a wildcard like a single word.
//
// Each zPlan table carries a fill record (table FtsQueryPlanFill: PlanID, Wildcard, IndexState,
// PlanChecksum) written in the same transaction as its rows. The query engine refills a table whose record
// does not name the index state and plan it needs, so files indexed after the first fill are found, and a
// table without a record (a fill that failed half-way) is never trusted.
//
// The zPlan tables and their fill records are TEMP tables of the searching connection: a search never
// changes the schema of the index file. Each change of that schema makes every other connection re-read
// its ~9,000 objects before its next statement, so a process searching new patterns all the time made a
// pass beside it crawl for minutes and fail statements with "database schema has changed". The plans
// themselves (rows of FtsQueryPlan) stay in the index and are shared; each process fills its own tables
// from them, and filling writes nothing to the index, so it never waits for a pass's write lock. Plan
// tables that older builds kept in the index file are dropped by DropTables.
//
// Threading: one object is used by the thread that owns its connection. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class MLiteDb;

class CCacheExtender
{
public:
    // The table of fill records.
    static constexpr const char* kFillTable = "FtsQueryPlanFill";

    CCacheExtender() = default;
    CCacheExtender(const CCacheExtender&) = delete;
    CCacheExtender& operator=(const CCacheExtender&) = delete;

    // Binds the connection (not owned) and makes sure the plan tables exist: FtsQueryPlan (in the index
    // schema's layout, when the schema lacks it) and the connection's fill records. False when pDb is null
    // or closed, or a table cannot be made; the object then does nothing and answers "not current".
    bool PreInit72(MLiteDb* pDb);
    bool IsInit() const { return m_pDb != nullptr; }

    // "zPlan_<id>": the name the search SQL joins (a TEMP table is found before any of the index file).
    static std::string ZTableName(int nPlanID);

    // Creates the empty TEMP table sName (FileID INTEGER PRIMARY KEY, UseCt INTEGER NOT NULL) unless it
    // exists. True when it exists afterwards.
    bool CreateZTable(const std::string& sName);

    // True when zPlan_<nPlanID> exists and its fill record names sWildcard, nIndexState and nPlanChecksum.
    bool IsZTableCurrent(int nPlanID, const std::string& sWildcard, int64_t nIndexState, int64_t nPlanChecksum);

    // Replaces zPlan_<nPlanID> by a table of the rows of mapUseCounts (FileID -> summed use count),
    // analyses it and writes its fill record, all in one transaction (a savepoint, so it also nests in a
    // caller's transaction). On failure the transaction is rolled back and the table and its record are
    // dropped, so that no half-filled table remains; returns false.
    bool WriteZTable(int nPlanID, const std::string& sWildcard,
                     const std::unordered_map<int64_t, int64_t>& mapUseCounts, int64_t nIndexState,
                     int64_t nPlanChecksum);

    // Drops zPlan_<nPlanID> and its fill record. True when neither exists afterwards.
    bool DropZTable(int nPlanID);

    // The DDL of the plan rows' table in the index, "IF NOT EXISTS".
    static std::string PlanTablesSql();
    // The DDL of the connection's fill records (a TEMP table), "IF NOT EXISTS".
    static std::string FillTableSql();

    // Drops every zPlan table of schema pszSchema ("temp": this connection's; "main": those that older
    // builds kept in the index file), with bFillTable the fill records' table there too, in the caller's
    // transaction when one is open. Dropping from "main" changes the index's schema when there is
    // something to drop (and only then): a writer does it. nDropped receives how many tables went. False
    // when listing or dropping failed.
    static bool DropTables(MLiteDb& db, const char* pszSchema, bool bFillTable, int& nDropped);

private:
    // True when the connection's TEMP schema holds table sName.
    bool TempTableExists(const std::string& sName);

    MLiteDb* m_pDb = nullptr; // not owned
};
