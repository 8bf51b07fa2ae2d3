// The shared word-id cache of a pass.
#include "base/index/ZuWordIdCache.h"

#include <algorithm>
#include <cstring>
#include <functional>

// Maps word keys to ids in shards, each with its own mutex, open-addressed slot table and blocks
// of packed entries. One hash serves twice: its top six bits pick the shard, its low 32 bits the
// slot where probing starts. A slot holds those 32 bits and the entry's offset, so inserting
// appends an entry and then publishes its offset, while finding compares hash and key before
// reading the id. Single entries are never removed; Clear empties whole shards.
uint64_t CWordIdCache::Hash(std::string_view sKey)
{
    return std::hash<std::string_view>{}(sKey);
}

const char* CWordIdCache::Shard::Entry(uint32_t nOffset) const
{
    return arrBlocks[nOffset / kBlockBytes].get() + nOffset % kBlockBytes;
}

// An entry is a length byte, the key, then the id: for "cat" the byte is 3 and the id starts at
// byte 4. The id may lie unaligned, hence memcpy; the unsigned cast keeps lengths above 127 from
// turning negative.
int64_t CWordIdCache::Shard::IdAt(uint32_t nOffset) const
{
    const char* p = Entry(nOffset);
    int64_t nId = 0;
    std::memcpy(&nId, p + 1 + static_cast<unsigned char>(*p), sizeof(nId));
    return nId;
}

bool CWordIdCache::Shard::KeyIs(uint32_t nOffset, std::string_view sKey) const
{
    const char* p = Entry(nOffset);
    return static_cast<unsigned char>(*p) == sKey.size() && std::memcmp(p + 1, sKey.data(), sKey.size()) == 0;
}

// Needs a non-empty table whose size is a power of two, with at least one free slot, or the loop
// would not end. Since no single entry is removed, the first free slot proves the key absent.
std::size_t CWordIdCache::Shard::Probe(uint32_t nHash, std::string_view sKey) const
{
    const std::size_t nMask = arrSlots.size() - 1;
    for (std::size_t i = nHash & nMask;; i = (i + 1) & nMask) {
        const Slot& slot = arrSlots[i];
        if (slot.nOffset == kFree || (slot.nHash == nHash && KeyIs(slot.nOffset, sKey))) {
            return i;
        }
    }
}

uint32_t CWordIdCache::Shard::StoreEntry(std::string_view sKey, int64_t nId)
{
    const std::size_t nBytes = 1 + sKey.size() + sizeof(nId);
    // An entry never spans two blocks, because Entry returns one contiguous pointer; the tail of
    // the old block stays unused.
    if (nBlocksUsed == 0 || nBlockPos + nBytes > kBlockBytes) {
        if (nBlocksUsed + 1 >= kFree / kBlockBytes) {
            return kFree; // offsets run out (4 GB of keys in one shard): not kept
        }
        // After Clear the blocks are still allocated, so a new one is made only when those are
        // used up.
        if (nBlocksUsed == arrBlocks.size()) {
            arrBlocks.push_back(std::make_unique<char[]>(kBlockBytes));
        }
        ++nBlocksUsed;
        nBlockPos = 0;
    }
    const std::size_t nOffset = (nBlocksUsed - 1) * kBlockBytes + nBlockPos;
    char* p = arrBlocks[nBlocksUsed - 1].get() + nBlockPos;
    *p = static_cast<char>(sKey.size());
    std::memcpy(p + 1, sKey.data(), sKey.size());
    std::memcpy(p + 1 + sKey.size(), &nId, sizeof(nId));
    nBlockPos += nBytes;
    return static_cast<uint32_t>(nOffset);
}

void CWordIdCache::Shard::Grow(std::size_t nMinSlots)
{
    std::size_t nSlots = arrSlots.empty() ? 64 : arrSlots.size();
    while (nSlots < nMinSlots) {
        nSlots *= 2;
    }
    if (nSlots == arrSlots.size()) {
        return;
    }
    std::vector<Slot> arrOld(nSlots, Slot{0, kFree});
    arrOld.swap(arrSlots);
    const std::size_t nMask = nSlots - 1;
    // Rehashing needs only the stored hashes: the keys are already distinct and their entries do
    // not move.
    for (const Slot& slot : arrOld) {
        if (slot.nOffset != kFree) {
            std::size_t i = slot.nHash & nMask;
            while (arrSlots[i].nOffset != kFree) {
                i = (i + 1) & nMask;
            }
            arrSlots[i] = slot;
        }
    }
}

bool CWordIdCache::Find(std::string_view sKey, int64_t& nId) const
{
    if (sKey.size() > kMaxKeyBytes) {
        return false;
    }
    const uint64_t nHash = Hash(sKey);
    const Shard& s = m_arrShards[(nHash >> 58) % kShards];
    std::lock_guard lock(s.mx);
    if (s.arrSlots.empty()) {
        return false;
    }
    const Slot& slot = s.arrSlots[s.Probe(static_cast<uint32_t>(nHash), sKey)];
    if (slot.nOffset == kFree) {
        return false;
    }
    nId = s.IdAt(slot.nOffset);
    return true;
}

void CWordIdCache::Insert(std::string_view sKey, int64_t nId)
{
    if (sKey.size() > kMaxKeyBytes) {
        return;
    }
    const uint64_t nHash = Hash(sKey);
    const auto nLow = static_cast<uint32_t>(nHash);
    Shard& s = m_arrShards[(nHash >> 58) % kShards];
    std::lock_guard lock(s.mx);
    // At most three quarters full, so that a probe ends soon.
    if (4 * (s.nCount + 1) > 3 * s.arrSlots.size()) {
        s.Grow(2 * s.arrSlots.size());
    }
    // Taken only after Grow, which replaces the slot array. A key already present keeps its first
    // id.
    Slot& slot = s.arrSlots[s.Probe(nLow, sKey)];
    if (slot.nOffset != kFree) {
        return;
    }
    const uint32_t nOffset = s.StoreEntry(sKey, nId);
    if (nOffset == kFree) {
        return;
    }
    slot = Slot{nLow, nOffset};
    ++s.nCount;
    m_nSize.fetch_add(1, std::memory_order_relaxed);
}

// A word not found keeps the nWordID it came with.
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
        m_nSize.fetch_sub(s.nCount, std::memory_order_relaxed);
        std::fill(s.arrSlots.begin(), s.arrSlots.end(), Slot{0, kFree});
        s.nCount = 0;
        s.nBlocksUsed = 0;
        s.nBlockPos = 0;
    }
}

void CWordIdCache::Reserve(std::size_t nWords)
{
    const std::size_t nPerShard = nWords / kShards + 1;
    for (Shard& s : m_arrShards) {
        std::lock_guard lock(s.mx);
        // Room for the load limit: 101 words a shard ask for 135 slots, which Grow rounds up to
        // 256.
        s.Grow(nPerShard * 4 / 3 + 1);
    }
}

std::size_t CWordIdCache::MemoryBytes() const
{
    std::size_t n = 0;
    for (const Shard& s : m_arrShards) {
        std::lock_guard lock(s.mx);
        n += s.arrSlots.capacity() * sizeof(Slot) + s.arrBlocks.size() * kBlockBytes;
    }
    return n;
}
