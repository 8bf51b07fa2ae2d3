// The folder watcher: additions, removals, renames within and across folders, modifications, new
// subfolders that are watched at once, folders the path rules exclude, a watched folder that is deleted,
// a watched folder that is awaited after its deletion (or before it exists) and watched again when it is back,
// and no call after UnwatchDirectory. Every wait is bounded and ends as soon as the awaited event came.
#include "base/index/CPathMgr.h"
#include "base/watch/CDirectoryChangeWatcher.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/inotify.h>

namespace fs = std::filesystem;

namespace {

// Records every notification as one line.
class CRecorder : public CDirectoryChangeHandler
{
public:
    void On_FileAdded(const std::string& f, const std::string& n) override { Add("add " + f + "|" + n); }
    void On_FileRemoved(const std::string& f, const std::string& n) override { Add("remove " + f + "|" + n); }
    void On_FileNameChanged(const std::string& f, const std::string& o, const std::string& n) override
    {
        Add("rename " + f + "|" + o + "|" + n);
    }
    void On_FileModified(const std::string& f, const std::string& n) override { Add("modify " + f + "|" + n); }
    void On_WatchStarted(int e, const std::string& f) override { Add("started " + std::to_string(e) + " " + f); }
    void On_WatchStopped(const std::string& f) override { Add("stopped " + f); }
    void On_WatchOverflow(const std::string& f) override { Add("overflow " + f); }
    void On_WatchedFolderGone(const std::string& f) override { Add("gone " + f); }
    void On_WatchedFolderBack(const std::string& f) override { Add("back " + f); }

    // Waits (at most 10 s) until sLine has been recorded; true when it was.
    bool WaitFor(const std::string& sLine)
    {
        std::unique_lock<std::mutex> lock(m_mx);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& s : m_arrLines) {
                if (s == sLine) {
                    return true;
                }
            }
            return false;
        });
    }
    bool Has(const std::string& sLine)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return std::find(m_arrLines.begin(), m_arrLines.end(), sLine) != m_arrLines.end();
    }
    std::string All()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        std::string s;
        for (const auto& l : m_arrLines) {
            s += l + "\n";
        }
        return s;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return m_arrLines.size();
    }

private:
    void Add(const std::string& s)
    {
        {
            std::lock_guard<std::mutex> lock(m_mx);
            m_arrLines.push_back(s);
        }
        m_cv.notify_all();
    }
    std::mutex m_mx;
    std::condition_variable m_cv;
    std::vector<std::string> m_arrLines;
};

class IndexerWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = std::string(getenv("ZUFINDER_HOME")) + "/watched/";
        fs::create_directories(m_sRoot + "a/deep");
        fs::create_directories(m_sRoot + "b");
    }
    std::string m_sRoot;
    CRecorder m_rec;
};

TEST_F(IndexerWatcherTest, ChangesBelowTheFolderAreReported)
{
    CDirectoryChangeWatcher watcher(true, 8);
    ASSERT_EQ(watcher.WatchDirectory(m_sRoot, 0x13, &m_rec, true), 0);
    ASSERT_TRUE(m_rec.WaitFor("started 0 " + m_sRoot));
    EXPECT_EQ(watcher.WatchDirectory(m_sRoot, 0x13, &m_rec, true), EEXIST);
    EXPECT_EQ(watcher.GetWatchCount(), 4); // the folder and its three subfolders

    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "a/deep/new.txt", "x"));
    EXPECT_TRUE(m_rec.WaitFor("add " + m_sRoot + "a/deep/|new.txt"));
    EXPECT_TRUE(m_rec.WaitFor("modify " + m_sRoot + "a/deep/|new.txt"));

    fs::rename(m_sRoot + "a/deep/new.txt", m_sRoot + "a/deep/renamed.txt");
    EXPECT_TRUE(m_rec.WaitFor("rename " + m_sRoot + "a/deep/|new.txt|renamed.txt"));
    fs::rename(m_sRoot + "a/deep/renamed.txt", m_sRoot + "b/moved.txt");
    EXPECT_TRUE(m_rec.WaitFor("remove " + m_sRoot + "a/deep/|renamed.txt"));
    EXPECT_TRUE(m_rec.WaitFor("add " + m_sRoot + "b/|moved.txt"));
    fs::remove(m_sRoot + "b/moved.txt");
    EXPECT_TRUE(m_rec.WaitFor("remove " + m_sRoot + "b/|moved.txt"));

    // A new folder is reported as itself and watched at once.
    fs::create_directories(m_sRoot + "c");
    EXPECT_TRUE(m_rec.WaitFor("add " + m_sRoot + "c/|"));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "c/in.txt", "y"));
    EXPECT_TRUE(m_rec.WaitFor("add " + m_sRoot + "c/|in.txt"));

    // A renamed folder keeps its watches under its new name.
    fs::rename(m_sRoot + "a", m_sRoot + "a2");
    EXPECT_TRUE(m_rec.WaitFor("rename " + m_sRoot + "|a|a2"));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "a2/deep/later.txt", "z"));
    EXPECT_TRUE(m_rec.WaitFor("add " + m_sRoot + "a2/deep/|later.txt")) << m_rec.All();

    fs::remove_all(m_sRoot + "c");
    EXPECT_TRUE(m_rec.WaitFor("remove " + m_sRoot + "|c")) << m_rec.All();

    EXPECT_EQ(watcher.UnwatchDirectory(m_sRoot), 1);
    EXPECT_TRUE(m_rec.Has("stopped " + m_sRoot));
    EXPECT_EQ(watcher.UnwatchDirectory(m_sRoot), 0);
    EXPECT_FALSE(watcher.IsWatchingDirectory(m_sRoot));
    EXPECT_EQ(watcher.GetWatchCount(), 0);
    // Nothing comes after the unwatch.
    const std::size_t nBefore = m_rec.Count();
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "b/after.txt", "x"));
    CRecorder probe;
    CDirectoryChangeWatcher other;
    ASSERT_EQ(other.WatchDirectory(m_sRoot + "b", 0x13, &probe, true), 0);
    ASSERT_TRUE(probe.WaitFor("started 0 " + m_sRoot + "b/"));
    fs::remove(m_sRoot + "b/after.txt");
    ASSERT_TRUE(probe.WaitFor("remove " + m_sRoot + "b/|after.txt"));
    EXPECT_EQ(m_rec.Count(), nBefore);
}

TEST_F(IndexerWatcherTest, ARenameWhoseHalvesComeInSeparateReadsIsOneRename)
{
    // Reads of one event each: a rename's two halves always come apart.
    CDirectoryChangeWatcher watcher(true, 8);
    watcher.SetReadBytes(sizeof(inotify_event) + 32);
    ASSERT_EQ(watcher.WatchDirectory(m_sRoot, 0x13, &m_rec, true), 0);
    ASSERT_TRUE(m_rec.WaitFor("started 0 " + m_sRoot));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "a/deep/x.txt", "x"));
    ASSERT_TRUE(m_rec.WaitFor("modify " + m_sRoot + "a/deep/|x.txt"));

    fs::rename(m_sRoot + "a/deep/x.txt", m_sRoot + "a/deep/y.txt");
    EXPECT_TRUE(m_rec.WaitFor("rename " + m_sRoot + "a/deep/|x.txt|y.txt")) << m_rec.All();
    // A renamed folder keeps its watches: a file written in it later is reported under the new name.
    fs::rename(m_sRoot + "a", m_sRoot + "a2");
    EXPECT_TRUE(m_rec.WaitFor("rename " + m_sRoot + "|a|a2")) << m_rec.All();
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "a2/deep/z.txt", "z"));
    EXPECT_TRUE(m_rec.WaitFor("add " + m_sRoot + "a2/deep/|z.txt")) << m_rec.All();
    EXPECT_FALSE(m_rec.Has("remove " + m_sRoot + "|a")) << m_rec.All();
    EXPECT_EQ(watcher.GetWatchCount(), 4);
}

TEST_F(IndexerWatcherTest, ExcludedFoldersAreNotWatchedAndADeletedRootStops)
{
    CPathMgr rules;
    rules.Load({{m_sRoot, true}}, {"deep"});
    CDirectoryChangeWatcher watcher;
    watcher.SetPathMgr(&rules);
    ASSERT_EQ(watcher.WatchDirectory(m_sRoot, 0x13, &m_rec, true), 0);
    ASSERT_TRUE(m_rec.WaitFor("started 0 " + m_sRoot));
    EXPECT_EQ(watcher.GetWatchCount(), 3); // "deep" is a noise folder
    EXPECT_NE(watcher.WatchDirectory(m_sRoot + "missing", 0x13, &m_rec, true), 0);

    fs::remove_all(m_sRoot);
    EXPECT_TRUE(m_rec.WaitFor("stopped " + m_sRoot)) << m_rec.All();
    EXPECT_FALSE(watcher.IsWatchingDirectory(m_sRoot));
}

// Awaiting: a watched folder that goes away is watched again as soon as it is back, also when the folders
// above it went too (the watch waits on the nearest one that exists), and one that is missing at the start
// is awaited the same way.
TEST_F(IndexerWatcherTest, AGoneFolderIsWatchedAgainWhenItIsBack)
{
    const std::string sOuter = m_sRoot + "outer/";
    const std::string sPath = sOuter + "mid/idx/";
    const struct
    {
        const char* pszWhat;
        std::function<void()> fnGo;   // nothing: the folder is missing at the start
        std::function<void()> fnBack; // makes the folder again
    } arrCases[] = {
        {"deleted", [&] { fs::remove_all(sPath); }, [&] { fs::create_directories(sPath + "sub"); }},
        {"moved away", [&] { fs::rename(sPath, m_sRoot + "away"); }, [&] { fs::rename(m_sRoot + "away", sPath); }},
        {"deleted with the folders above it", [&] { fs::remove_all(sOuter); },
         [&] { fs::create_directories(sPath + "sub"); }},
        {"above made one at a time", [&] { fs::remove_all(sOuter); },
         [&] {
             fs::create_directory(sOuter);
             fs::create_directory(sOuter + "mid");
             fs::create_directory(sPath);
             fs::create_directory(sPath + "sub");
         }},
        {"missing at the start", nullptr, [&] { fs::create_directories(sPath + "sub"); }},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.pszWhat);
        fs::remove_all(m_sRoot + "away");
        fs::remove_all(sOuter);
        CRecorder rec;
        CDirectoryChangeWatcher watcher;
        watcher.SetAwaitReturns(true);
        if (c.fnGo) {
            fs::create_directories(sPath + "sub");
            ASSERT_EQ(watcher.WatchDirectory(sPath, 0x13, &rec, true), 0);
            ASSERT_TRUE(rec.WaitFor("started 0 " + sPath));
            c.fnGo();
            ASSERT_TRUE(rec.WaitFor("gone " + sPath)) << rec.All();
        } else {
            EXPECT_EQ(watcher.WatchDirectory(sPath, 0x13, &rec, true), ENOENT);
        }
        EXPECT_FALSE(watcher.IsWatchingDirectory(sPath));
        EXPECT_TRUE(watcher.IsAwaitingDirectory(sPath));
        EXPECT_EQ(watcher.GetWatchCount(), 0);
        // Folders beside it come and go unnoticed.
        fs::create_directories(m_sRoot + "beside/x");
        fs::remove_all(m_sRoot + "beside");

        c.fnBack();
        ASSERT_TRUE(rec.WaitFor("back " + sPath)) << rec.All();
        EXPECT_TRUE(watcher.IsWatchingDirectory(sPath));
        // Its subfolders are watched again too (one made after the folder's return is watched once its
        // own creation has been read).
        for (auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             watcher.GetWatchCount() < 2 && std::chrono::steady_clock::now() < tEnd;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(watcher.GetWatchCount(), 2);
        ASSERT_TRUE(zu::test::WriteFile(sPath + "sub/new.txt", "x"));
        EXPECT_TRUE(rec.WaitFor("add " + sPath + "sub/|new.txt")) << rec.All();
        EXPECT_EQ(watcher.UnwatchDirectory(sPath), 1);
        EXPECT_FALSE(watcher.IsAwaitingDirectory(sPath));
    }

    // Unwatched while awaited: its return is not reported.
    CRecorder rec;
    CDirectoryChangeWatcher watcher;
    watcher.SetAwaitReturns(true);
    fs::remove_all(sOuter);
    EXPECT_EQ(watcher.WatchDirectory(sPath, 0x13, &rec, true), ENOENT);
    EXPECT_EQ(watcher.UnwatchDirectory(sPath), 1);
    ASSERT_TRUE(rec.WaitFor("stopped " + sPath));
    fs::create_directories(sPath);
    EXPECT_EQ(watcher.WatchDirectory(m_sRoot, 0x13, &rec, true), 0);
    ASSERT_TRUE(rec.WaitFor("started 0 " + m_sRoot));
    EXPECT_FALSE(rec.Has("back " + sPath)) << rec.All();
}

} // namespace
