// The v2 planner's cache of partition row counts and count statements.
#include "query/CQueryCountCache.h"

#include "base/db/MLiteDb.h"
#include "base/db/sqlite/ZuPostingBlocks.h"
#include "base/text/ZuText.h"

#include <fmt/format.h>

#include <algorithm>

bool CQueryCountCache::IsFresh(int64_t nTick, int64_t nNow)
{
    // An unsigned difference: a clock that went back gives a huge age, so the entry is read again.
    const uint64_t nAge = static_cast<uint64_t>(nNow) - static_cast<uint64_t>(nTick);
    return nAge < static_cast<uint64_t>(kLifetimeMs);
}

int CQueryCountCache::GetFwcRowCount(MLiteDb& db, int nPartition)
{
    if (nPartition < 0 || nPartition >= zu::kPartitionCount) {
        return 0;
    }
    const int64_t nNow = db.GetTick();
    auto it = m_mapFwc.find(nPartition);
    if (it != m_mapFwc.end() && IsFresh(it->second.nTick, nNow)) {
        return it->second.nCount;
    }
    // An index whose patch chain has not stored its postings in blocks yet is counted through its table.
    int nCount = 0;
    if (!db.QueryOneInt_SingleUse(zu::PartitionPostingCountSql(nPartition), nCount, false) &&
        !db.QueryOneInt_SingleUse("SELECT COUNT(*) FROM fwc" + std::to_string(nPartition), nCount)) {
        nCount = 0;
    }
    m_mapFwc[nPartition] = Entry{nCount, nNow};
    return nCount;
}

int CQueryCountCache::GetWordRowCount(MLiteDb& db, int nPartition, int nWordID, int nCap)
{
    if (nPartition < 0 || nPartition >= zu::kPartitionCount || nCap <= 0) {
        return 0;
    }
    const int64_t nNow = db.GetTick();
    const auto key = std::make_pair(nPartition, nWordID);
    auto it = m_mapWord.find(key);
    if (it != m_mapWord.end() && IsFresh(it->second.nTick, nNow) &&
        (it->second.nCount < it->second.nCap || it->second.nCap >= nCap)) {
        return std::min(it->second.nCount, nCap);
    }
    // The inner LIMIT stops the walk of the word's key range at the cap: a word in nearly every file
    // costs no more to count than the cap.
    int nCount = 0;
    if (!db.QueryOneInt_SingleUse(fmt::format("SELECT COUNT(*) FROM (SELECT 1 FROM fwc{} WHERE WordID={} LIMIT {})",
                                              nPartition, nWordID, nCap),
                                  nCount)) {
        nCount = 0;
    }
    m_mapWord[key] = WordEntry{nCount, nCap, nNow};
    return nCount;
}

int CQueryCountCache::GetCount(MLiteDb& db, const std::string& sSql)
{
    const int64_t nNow = db.GetTick();
    auto it = m_mapSql.find(sSql);
    if (it != m_mapSql.end() && IsFresh(it->second.nTick, nNow)) {
        return it->second.nCount;
    }
    int nCount = 0;
    if (!db.QueryOneInt_SingleUse(sSql, nCount)) {
        nCount = 0;
    }
    m_mapSql[sSql] = Entry{nCount, nNow};
    return nCount;
}

void CQueryCountCache::BeginPlanning(MLiteDb& db)
{
    sPlannerNotes.clear();
    m_nPlanStart = db.GetTick();
}

int64_t CQueryCountCache::PlanningMs(MLiteDb& db) const
{
    return db.GetTick() - m_nPlanStart;
}

void CQueryCountCache::Clear()
{
    m_mapFwc.clear();
    m_mapSql.clear();
    m_mapWord.clear();
}
