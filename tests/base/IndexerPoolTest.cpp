// The extraction pool keeps its budget: no more jobs or bytes between submit and take than allowed (a job
// dearer than the whole budget runs alone), every submitted job comes back once, and a cancel drops the
// jobs not started.
#include "base/index/ZuIndexPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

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

} // namespace
