// The plan-table writer of the wildcard plan cache. A wildcard plan (a row of FtsQueryPlan) lists the words
// a pattern matched; its table zPlan_<PlanID> holds every file that contains any of those words, with
// their use counts summed, so that the search SQL joins a wildcard like a single word.
//
// Each zPlan table carries a fill record (table FtsQueryPlanFill: PlanID, Wildcard, IndexState,
// PlanChecksum) written in the same transaction as its rows. The query engine refills a table whose record
// does not name the index state and plan it needs, so files indexed after the first fill are found, and a
// table without a record (a fill that failed half-way, a table of an older build) is never trusted.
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
    // schema's layout, when the schema lacks it) and the fill records. False when pDb is null or closed,
    // or a table cannot be made; the object then does nothing and answers "not current".
    bool PreInit72(MLiteDb* pDb);
    bool IsInit() const { return m_pDb != nullptr; }

    // "zPlan_<id>".
    static std::string ZTableName(int nPlanID);

    // Creates the empty table sName (FileID INTEGER PRIMARY KEY, UseCt INTEGER NOT NULL) unless it exists.
    // True when it exists afterwards.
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

    // The DDL of the plan tables, each statement "IF NOT EXISTS".
    static std::string PlanTablesSql();

private:
    bool TableExists(const std::string& sName);

    MLiteDb* m_pDb = nullptr; // not owned
};
