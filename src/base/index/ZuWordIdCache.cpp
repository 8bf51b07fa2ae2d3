// The shared word-id cache of a pass.
#include "base/index/ZuWordIdCache.h"

#include <functional>

std::size_t CWordIdCache::ShardOf(const std::string& sKey)
{
    // The top bits of the hash: the maps inside a shard take theirs from the low bits.
    return (std::hash<std::string>{}(sKey) >> 58) % kShards;
}

bool CWordIdCache::Find(const std::string& sKey, int64_t& nId) const
{
    const Shard& s = m_arrShards[ShardOf(sKey)];
    std::lock_guard lock(s.mx);
    const auto it = s.map.find(sKey);
    if (it == s.map.end()) {
        return false;
    }
    nId = it->second;
    return true;
}

void CWordIdCache::Insert(const std::string& sKey, int64_t nId)
{
    Shard& s = m_arrShards[ShardOf(sKey)];
    std::lock_guard lock(s.mx);
    if (s.map.emplace(sKey, nId).second) {
        m_nSize.fetch_add(1, std::memory_order_relaxed);
    }
}

void CWordIdCache::ResolveKnown(CIndexWordList& arrWords) const
{
    if (Size() == 0) {
        return;
    }
    for (auto& w : arrWords) {
        int64_t nId = 0;
        if (Find(w.sKey, nId)) {
            w.nWordID = nId;
        }
    }
}

void CWordIdCache::Clear()
{
    for (Shard& s : m_arrShards) {
        std::lock_guard lock(s.mx);
        m_nSize.fetch_sub(s.map.size(), std::memory_order_relaxed);
        s.map.clear();
    }
}

void CWordIdCache::Reserve(std::size_t nWords)
{
    for (Shard& s : m_arrShards) {
        std::lock_guard lock(s.mx);
        s.map.reserve(nWords / kShards + 1);
    }
}
