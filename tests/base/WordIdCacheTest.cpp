// The word-id cache finds every word it was given with its first id, and no other: across the growth of its
// tables, for keys that share their bytes or their hash's bits, at the key length it keeps, after a Clear,
// and while threads add and look up words at once.
#include "base/index/ZuWordIdCache.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <thread>
#include <vector>

namespace {

int64_t FoundId(const CWordIdCache& cache, const std::string& sKey)
{
    int64_t nId = -1;
    return cache.Find(sKey, nId) ? nId : -1;
}

TEST(WordIdCacheTest, FindsEachWordWithItsFirstIdAndNoOther)
{
    CWordIdCache cache;
    EXPECT_EQ(FoundId(cache, "alpha"), -1);
    // Keys that are prefixes of each other, the empty key, bytes that are not text, and the longest kept key.
    const std::string sLongest(CWordIdCache::kMaxKeyBytes, 'z');
    const std::vector<std::string> arrKeys = {"a", "aa", "aaa", "", std::string("a\0b", 3), "\xff\xfe", sLongest};
    for (std::size_t i = 0; i < arrKeys.size(); ++i) {
        cache.Insert(arrKeys[i], int64_t(i) + 1);
    }
    cache.Insert("aa", 99); // already there: keeps its id
    for (std::size_t i = 0; i < arrKeys.size(); ++i) {
        EXPECT_EQ(FoundId(cache, arrKeys[i]), int64_t(i) + 1) << i;
    }
    EXPECT_EQ(FoundId(cache, std::string("a\0c", 3)), -1);
    EXPECT_EQ(FoundId(cache, sLongest.substr(1)), -1);
    EXPECT_EQ(cache.Size(), arrKeys.size());
    // A key longer than the cache keeps is not held; its writer looks it up instead.
    cache.Insert(sLongest + "z", 5);
    EXPECT_EQ(FoundId(cache, sLongest + "z"), -1);
    EXPECT_EQ(cache.Size(), arrKeys.size());

    // Many words: the tables grow many times and the keys fill many blocks; each id stays with its word.
    constexpr int kWords = 200000;
    for (int i = 0; i < kWords; ++i) {
        cache.Insert(fmt::format("w{}", i), 1000 + i);
    }
    EXPECT_EQ(cache.Size(), arrKeys.size() + kWords);
    for (int i = 0; i < kWords; ++i) {
        ASSERT_EQ(FoundId(cache, fmt::format("w{}", i)), 1000 + i) << i;
        ASSERT_EQ(FoundId(cache, fmt::format("x{}", i)), -1) << i;
    }
    EXPECT_LT(cache.MemoryBytes(), std::size_t(kWords) * 48); // a map of strings took some 85 bytes a word

    // Clear forgets every word; the cache then fills again in the room it kept.
    const std::size_t nBytes = cache.MemoryBytes();
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(FoundId(cache, "w7"), -1);
    EXPECT_EQ(FoundId(cache, "a"), -1);
    for (int i = 0; i < kWords; i += 2) {
        cache.Insert(fmt::format("w{}", i), 5000000 + i);
    }
    EXPECT_EQ(cache.MemoryBytes(), nBytes);
    EXPECT_EQ(FoundId(cache, "w8"), 5000008);
    EXPECT_EQ(FoundId(cache, "w9"), -1);
}

TEST(WordIdCacheTest, ResolvesKnownWordsOfAListAndLeavesTheOthers)
{
    CWordIdCache cache;
    CIndexWordList arrWords(3);
    arrWords[0].sKey = "known";
    arrWords[1].sKey = "unknown";
    arrWords[2].sKey = "also";
    cache.ResolveKnown(arrWords); // an empty cache sets nothing
    EXPECT_EQ(arrWords[0].nWordID, 0);
    cache.Insert("known", 7);
    cache.Insert("also", 8);
    cache.ResolveKnown(arrWords);
    EXPECT_EQ(arrWords[0].nWordID, 7);
    EXPECT_EQ(arrWords[1].nWordID, 0);
    EXPECT_EQ(arrWords[2].nWordID, 8);
}

// Workers look words up while the writer adds others (the extraction workers and the writer of a pass).
TEST(WordIdCacheTest, ThreadsAddAndFindAtOnce)
{
    CWordIdCache cache;
    cache.Reserve(1000);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 20000;
    std::vector<std::thread> arrThreads;
    std::vector<int> arrWrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        arrThreads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const int n = t * kPerThread + i;
                cache.Insert(fmt::format("t{}", n), n + 1);
                // A word of another thread is either not there yet or there with its own id.
                const int nOther = ((t + 1) % kThreads) * kPerThread + i;
                const int64_t nFound = FoundId(cache, fmt::format("t{}", nOther));
                arrWrong[t] += nFound != -1 && nFound != nOther + 1;
                arrWrong[t] += FoundId(cache, fmt::format("t{}", n)) != n + 1;
            }
        });
    }
    for (auto& th : arrThreads) {
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(arrWrong[t], 0) << t;
    }
    EXPECT_EQ(cache.Size(), std::size_t(kThreads) * kPerThread);
    for (int n = 0; n < kThreads * kPerThread; ++n) {
        ASSERT_EQ(FoundId(cache, fmt::format("t{}", n)), n + 1) << n;
    }
}

} // namespace
