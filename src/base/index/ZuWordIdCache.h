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
// Threading: every method may be called from any thread; the words are split over shards, each with its
// own lock, so that workers rarely wait on each other or on the writer.
#pragma once

#include "base/index/ZuIndexTypes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class CWordIdCache
{
public:
    // The id of a word; false when the cache does not hold it.
    bool Find(const std::string& sKey, int64_t& nId) const;
    // Adds a word (an existing entry keeps its id).
    void Insert(const std::string& sKey, int64_t nId);
    // Sets nWordID of every word of the list that the cache holds; the others keep theirs (0).
    void ResolveKnown(CIndexWordList& arrWords) const;
    // Forgets every word.
    void Clear();
    // Makes room for about nWords words.
    void Reserve(std::size_t nWords);
    std::size_t Size() const { return m_nSize.load(std::memory_order_relaxed); }

private:
    static constexpr std::size_t kShards = 64;
    struct Shard
    {
        mutable std::mutex mx;
        std::unordered_map<std::string, int64_t> map;
    };
    static std::size_t ShardOf(const std::string& sKey);

    std::array<Shard, kShards> m_arrShards;
    std::atomic<std::size_t> m_nSize{0};
};
