// The v2 planner's cache of partition row counts and count statements.
#include "query/CQueryCountCache.h"

#include "base/db/MLiteDb.h"
#include "base/text/ZuText.h"

bool CQueryCountCache::IsFresh(const Entry& entry, int64_t nNow)
{
    // An unsigned difference: a clock that went back gives a huge age, so the entry is read again.
    const uint64_t nAge = static_cast<uint64_t>(nNow) - static_cast<uint64_t>(entry.nTick);
    return nAge < static_cast<uint64_t>(kLifetimeMs);
}

int CQueryCountCache::GetFwcRowCount(MLiteDb& db, int nPartition)
{
    if (nPartition < 0 || nPartition >= zu::kPartitionCount) {
        return 0;
    }
    const int64_t nNow = db.GetTick();
    auto it = m_mapFwc.find(nPartition);
    if (it != m_mapFwc.end() && IsFresh(it->second, nNow)) {
        return it->second.nCount;
    }
    int nCount = 0;
    if (!db.QueryOneInt_SingleUse("SELECT COUNT(*) FROM fwc" + std::to_string(nPartition), nCount)) {
        nCount = 0;
    }
    m_mapFwc[nPartition] = Entry{nCount, nNow};
    return nCount;
}

int CQueryCountCache::GetCount(MLiteDb& db, const std::string& sSql)
{
    const int64_t nNow = db.GetTick();
    auto it = m_mapSql.find(sSql);
    if (it != m_mapSql.end() && IsFresh(it->second, nNow)) {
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
}
