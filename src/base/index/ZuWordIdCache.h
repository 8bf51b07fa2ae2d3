// The word-id cache of a pass: WordTextLower -> WordID for the words the writer has met or loaded, shared by
// the writer and the extraction workers. A worker looks up the words of its file once it has counted them,
// so that the writer, the one thread that stores every result, only resolves the words the cache did not
// hold (new words, and words dropped when the cache started over).
//
// An id in the cache always names a word in the index or in the writer's open transaction: the writer adds
// a word when it reads it from a table or draws its id, and empties the cache (Clear) when it rolls back or
// when the cache reaches its bound (after writing the words it made). A worker's id may therefore be used
// as it is; a word the worker did not find is resolved by the writer.
//
// Memory: some 20 to 40 bytes a word (a slot of 8 bytes in a table at most three quarters full; the key's
// bytes after a length byte, then the id, in blocks of kBlockBytes), where a map of strings took some 85; a
// key longer than 255 bytes (the index keys of long words are shorter) is not kept. Clear keeps what the cache took,
// for the words that fill it again.
//
// Threading: every method may be called from any thread; the words are split over shards, each with its
// own lock, so that workers rarely wait on each other or on the writer.
#pragma once

#include "base/index/ZuIndexTypes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class CWordIdCache
{
public:
    // The id of a word; false when the cache does not hold it.
    bool Find(std::string_view sKey, int64_t& nId) const;
    // Adds a word (an existing entry keeps its id).
    void Insert(std::string_view sKey, int64_t nId);
    // Sets nWordID of every word of the list that the cache holds; the others keep theirs (0).
    void ResolveKnown(CIndexWordList& arrWords) const;
    // Forgets every word.
    void Clear();
    // Makes room for about nWords words.
    void Reserve(std::size_t nWords);
    std::size_t Size() const { return m_nSize.load(std::memory_order_relaxed); }
    // The bytes the cache holds (its tables and key blocks).
    std::size_t MemoryBytes() const;

    static constexpr std::size_t kMaxKeyBytes = 255;

private:
    static constexpr std::size_t kShards = 64;
    static constexpr std::size_t kBlockBytes = 32 * 1024;
    static constexpr uint32_t kFree = UINT32_MAX; // nOffset of a free slot
    struct Slot
    {
        uint32_t nHash;   // the low bits of the key's hash (the shard took the high ones)
        uint32_t nOffset; // of the word's entry (length byte, key, id): block * kBlockBytes + position; kFree: none
    };
    struct Shard
    {
        mutable std::mutex mx;
        std::vector<Slot> arrSlots; // a power of two long (or empty), linear probing
        std::vector<std::unique_ptr<char[]>> arrBlocks;
        std::size_t nBlocksUsed = 0; // blocks holding keys; the rest are kept from before a Clear
        std::size_t nBlockPos = 0;   // the first free byte of the last used block
        std::size_t nCount = 0;

        // The index of the key's slot, or of the free slot where it goes. arrSlots not empty.
        std::size_t Probe(uint32_t nHash, std::string_view sKey) const;
        const char* Entry(uint32_t nOffset) const;
        bool KeyIs(uint32_t nOffset, std::string_view sKey) const;
        int64_t IdAt(uint32_t nOffset) const;
        // Stores the word's entry; kFree when the offsets ran out.
        uint32_t StoreEntry(std::string_view sKey, int64_t nId);
        void Grow(std::size_t nMinSlots);
    };
    static uint64_t Hash(std::string_view sKey);

    std::array<Shard, kShards> m_arrShards;
    std::atomic<std::size_t> m_nSize{0};
};
