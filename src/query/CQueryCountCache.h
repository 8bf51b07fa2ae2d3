// The v2 planner's short-lived cache of counts: the row count of each word partition table fwc<N> and the
// result of each SELECT COUNT(*) statement the planner asks for, each kept for ten minutes, so that
// ordering the joins of a search does not count large tables on every keystroke of search-as-you-type.
// It also carries the planner's notes text and the start of the planning time.
//
// Time comes from the database connection's tick source (MLiteDbCore::GetTick), so tests move it.
//
// Threading: a member of the v2 engine, used on the engine's thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

class MLiteDb;

class CQueryCountCache
{
public:
    // How long an entry is used before it is counted again, in milliseconds.
    static constexpr int64_t kLifetimeMs = 600000;

    // The number of rows of table fwc<nPartition>: the cached count while it is younger than kLifetimeMs,
    // else "SELECT COUNT(*) FROM fwc<N>" again. A failed count is 0 and is cached as such. A partition
    // outside 0..997 gives 0 without a query.
    int GetFwcRowCount(MLiteDb& db, int nPartition);

    // The posting rows of one word (WordID nWordID in fwc<nPartition>), counted up to nCap: a word with
    // more rows gives nCap. Cached like the rest; a cached count serves any cap it answers exactly (a
    // word counted in full, or one that reached a cap at least as high). 0 outside 0..997 or when the
    // count fails.
    int GetWordRowCount(MLiteDb& db, int nPartition, int nWordID, int nCap);

    // The result of the one-value statement sSql ("SELECT COUNT(*) FROM ..."), cached the same way;
    // 0 when it fails.
    int GetCount(MLiteDb& db, const std::string& sSql);

    // Starts a planning: empties the notes and notes the start time (db's tick).
    void BeginPlanning(MLiteDb& db);
    // Milliseconds since BeginPlanning.
    int64_t PlanningMs(MLiteDb& db) const;

    // Empties both maps.
    void Clear();

    std::string sPlannerNotes; // the comma-separated record of the counts the planner used and its choice

private:
    struct Entry
    {
        int nCount = 0;
        int64_t nTick = 0; // the reading's tick
    };
    struct WordEntry
    {
        int nCount = 0;
        int nCap = 0; // the cap it was counted with: nCount < nCap is the word's exact count
        int64_t nTick = 0;
    };
    static bool IsFresh(int64_t nTick, int64_t nNow);

    std::map<int, Entry> m_mapFwc;                      // partition -> row count
    std::unordered_map<std::string, Entry> m_mapSql;    // SQL text -> result
    std::map<std::pair<int, int>, WordEntry> m_mapWord; // (partition, word id) -> capped row count
    int64_t m_nPlanStart = 0;                           // tick of BeginPlanning
};
