// The extraction pool keeps its budget: no more jobs or bytes between submit and take than allowed (a job
// dearer than the whole budget runs alone), every submitted job comes back once, and a cancel drops the
// jobs not started; a finished job counts for what its result holds, not for its estimate; and the large
// jobs run a bounded number at once while the small ones pass them, holding no bytes while they wait.
#include "base/index/ZuIndexPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(IndexerPoolTest, TheBudgetBoundsWhatIsInFlight)
{
    std::mutex mx;
    std::condition_variable cv;
    bool bRelease = false;
    std::atomic<int> nRunning{0};
    // Workers hold their job until released, so that the budget fills.
    CIndexPool pool(
        4,
        [&](const CIndexJob& job, CIndexResult& r) {
            ++nRunning;
            std::unique_lock<std::mutex> lock(mx);
            cv.wait(lock, [&] { return bRelease; });
            r.nDurMs = job.nSize;
        },
        6, 1000);
    int nSubmitted = 0;
    for (int i = 0; i < 10; ++i) {
        CIndexJob job;
        job.nSize = i;
        if (pool.TrySubmit(job, 100)) {
            ++nSubmitted;
        }
    }
    EXPECT_EQ(nSubmitted, 6); // the job count bound
    EXPECT_EQ(pool.InFlight(), 6);
    // A job of 950 bytes does not fit beside 600 bytes in flight.
    CIndexJob big;
    big.nSize = 99;
    EXPECT_FALSE(pool.TrySubmit(big, 950));
    {
        std::lock_guard<std::mutex> lock(mx);
        bRelease = true;
    }
    cv.notify_all();
    std::vector<CIndexResult> arr;
    while (pool.InFlight() > 0) {
        pool.WaitResults(arr);
    }
    ASSERT_EQ(arr.size(), 6u);
    std::set<int64_t> setSeen;
    for (const auto& r : arr) {
        setSeen.insert(r.nDurMs);
    }
    EXPECT_EQ(setSeen, (std::set<int64_t>{0, 1, 2, 3, 4, 5}));
    // With nothing in flight a job dearer than the whole budget still runs.
    EXPECT_TRUE(pool.TrySubmit(big, 5000));
    arr.clear();
    pool.WaitResults(arr);
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_EQ(arr[0].nDurMs, 99);
    EXPECT_EQ(arr[0].job.nSize, 99);
}

TEST(IndexerPoolTest, ACancelDropsTheJobsNotStarted)
{
    std::mutex mx;
    std::condition_variable cv;
    bool bRelease = false;
    std::atomic<int> nStarted{0};
    CIndexPool pool(
        1,
        [&](const CIndexJob&, CIndexResult&) {
            ++nStarted;
            std::unique_lock<std::mutex> lock(mx);
            cv.wait(lock, [&] { return bRelease; });
        },
        100, 1 << 20);
    for (int i = 0; i < 20; ++i) {
        CIndexJob job;
        ASSERT_TRUE(pool.TrySubmit(job, 10));
    }
    pool.Cancel();
    {
        std::lock_guard<std::mutex> lock(mx);
        bRelease = true;
    }
    cv.notify_all();
    std::vector<CIndexResult> arr;
    while (pool.InFlight() > 0) {
        pool.WaitResults(arr);
    }
    // Only the job the single worker had started comes back (or none, when it had not started yet).
    EXPECT_LE(arr.size(), 1u);
    EXPECT_EQ(static_cast<int>(arr.size()), nStarted.load());
}

TEST(IndexerPoolTest, AFinishedJobCountsForWhatItsResultHolds)
{
    // A small file (estimate 1 KB) whose result holds 20,000 long words: once done it fills the budget of
    // 256 KB by itself, so no further job is admitted until its result is taken.
    CIndexPool pool(
        2,
        [](const CIndexJob&, CIndexResult& r) {
            for (int i = 0; i < 20000; ++i) {
                r.arrWords.push_back({"a-rather-long-word-" + std::to_string(i), "A-Rather-Long-Word", 1, 1});
            }
        },
        100, 256 * 1024);
    CIndexJob job;
    ASSERT_TRUE(pool.TrySubmit(job, 1024));
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pool.BytesInFlight() <= 256 * 1024 && std::chrono::steady_clock::now() < tEnd) {
        std::this_thread::yield();
    }
    EXPECT_GT(pool.BytesInFlight(), 256 * 1024);
    CIndexJob next;
    EXPECT_FALSE(pool.TrySubmit(next, 1024));
    std::vector<CIndexResult> arr;
    pool.WaitResults(arr);
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_GE(arr[0].MemoryBytes(), 20000 * static_cast<int64_t>(sizeof(CIndexWordCount)));
    EXPECT_EQ(pool.BytesInFlight(), 0);
    EXPECT_TRUE(pool.TrySubmit(next, 1024));
}

TEST(IndexerPoolTest, LargeJobsRunABoundedNumberAtOnceAndSmallOnesPassThem)
{
    // One large job at a time (cost >= 1000). Each large job holds its worker until every small job has
    // run: the small ones queued behind the large ones must be taken by the other workers.
    std::mutex mx;
    std::condition_variable cv;
    int nSmallDone = 0;
    std::atomic<int> nLargeNow{0};
    std::atomic<int> nLargeMax{0};
    CIndexPool pool(
        4,
        [&](const CIndexJob& job, CIndexResult& r) {
            r.nDurMs = job.nSize;
            if (job.nSize >= 1000) {
                const int n = ++nLargeNow;
                nLargeMax = std::max(nLargeMax.load(), n);
                std::unique_lock<std::mutex> lock(mx);
                cv.wait(lock, [&] { return nSmallDone == 3; });
                --nLargeNow;
            } else {
                std::lock_guard<std::mutex> lock(mx);
                ++nSmallDone;
                cv.notify_all();
            }
        },
        100, 1 << 30, 1, 1000);
    for (int64_t nCost : {1000, 1000, 1000, 1, 2, 3}) {
        CIndexJob job;
        job.nSize = nCost;
        ASSERT_TRUE(pool.TrySubmit(job, nCost));
    }
    std::vector<CIndexResult> arr;
    while (pool.InFlight() > 0) {
        pool.WaitResults(arr);
    }
    EXPECT_EQ(arr.size(), 6u);
    EXPECT_EQ(nLargeMax.load(), 1);
    EXPECT_EQ(pool.PeakLargeRunning(), 1);
}

// A large job queued behind the running one holds no bytes: the small jobs keep the budget meanwhile (the
// crawl is not held up for as long as the running one takes). Its bytes count from its start, which waits
// until they fit, and while it waits for them no new job is taken.
TEST(IndexerPoolTest, AQueuedLargeJobLeavesTheBudgetToTheSmallOnesUntilItStarts)
{
    std::mutex mx;
    std::condition_variable cv;
    bool bReleaseFirst = false;
    bool bReleaseAll = false;
    std::atomic<int> nStarted{0};
    CIndexPool pool(
        4,
        [&](const CIndexJob& job, CIndexResult& r) {
            r.nDurMs = job.nSize;
            ++nStarted;
            std::unique_lock<std::mutex> lock(mx);
            cv.wait(lock, [&] { return bReleaseAll || (job.nSize == 600 && bReleaseFirst); });
        },
        100, 1000, 1, 500);
    auto Submit = [&](int64_t nCost) {
        CIndexJob job;
        job.nSize = nCost;
        return pool.TrySubmit(job, nCost);
    };
    ASSERT_TRUE(Submit(600)); // runs
    for (int i = 0; i < 3000 && nStarted.load() < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(nStarted.load(), 1);
    ASSERT_TRUE(Submit(800)) << "queued behind the running large job, it holds no bytes yet";
    EXPECT_EQ(pool.BytesInFlight(), 600);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Submit(100)) << i;
    }
    EXPECT_FALSE(Submit(100)) << "the budget is full";
    // The first large job ends: the second may run, but its 800 bytes do not fit beside the 400 in flight.
    {
        std::lock_guard<std::mutex> lock(mx);
        bReleaseFirst = true;
    }
    cv.notify_all();
    std::vector<CIndexResult> arr;
    while (arr.empty()) {
        pool.WaitResults(arr);
    }
    ASSERT_EQ(arr.size(), 1U);
    EXPECT_EQ(arr[0].nDurMs, 600);
    EXPECT_EQ(pool.BytesInFlight(), 400);
    EXPECT_FALSE(Submit(1)) << "no new job while the large one waits for its bytes";
    {
        std::lock_guard<std::mutex> lock(mx);
        bReleaseAll = true;
    }
    cv.notify_all();
    while (pool.InFlight() > 0) {
        pool.WaitResults(arr);
    }
    std::multiset<int64_t> setDone;
    for (const auto& r : arr) {
        setDone.insert(r.nDurMs);
    }
    EXPECT_EQ(setDone, (std::multiset<int64_t>{100, 100, 100, 100, 600, 800}));
    EXPECT_EQ(pool.PeakLargeRunning(), 1);
    EXPECT_TRUE(Submit(1));
}

} // namespace
