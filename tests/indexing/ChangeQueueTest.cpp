// The AutoIndexer's change queue and change handler, driven by an injected clock: the settle time, the
// de-duplication of bursts, a removal withdrawing the queued add, renames as one change, events handed out
// at once, the path rules, and removed folders completed by the timer's sweep without a later change.
#include "base/index/CPathMgr.h"
#include "indexing/CFileChangeQueue.h"
#include "indexing/CIdxChangeHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds copies of a popped entry's fields, so a test can compare a whole drained sequence after
// the entries themselves are gone.
struct Popped
{
    int nAction;
    std::string sName;
    std::string sName2;
};

// Tests the queue alone. Time is whatever number a test passes to Add, PopReady and MsUntilReady,
// so nothing here sleeps.
class ChangeQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "/w/" is an index path, "/w/off/" below it is switched off, and "Temp" is a folder name
        // to skip.
        m_pathMgr.Load({{"/w/", true}, {"/w/off/", false}}, {"Temp"});
        m_queue.SetPathMgr(&m_pathMgr);
    }

    // Everything ready at nNowMs, in order.
    std::vector<Popped> PopAll(int64_t nNowMs)
    {
        std::vector<Popped> arr;
        // Each PopReady takes one entry out. It returns null both for an empty queue and for a
        // head that has not settled, so entries behind such a head stay queued.
        while (auto p = m_queue.PopReady(nNowMs)) {
            arr.push_back({p->nAction, p->sName, p->sName2});
        }
        return arr;
    }

    CPathMgr m_pathMgr;
    CFileChangeQueue m_queue;
};

TEST_F(ChangeQueueTest, ChangeIsHandedOutOnlyAfterTheSettleTime)
{
    ASSERT_TRUE(m_queue.Add("/w/a/", "x.txt", "", kFcFileEdit, 1000));
    // Queued at 1000 with a settle time of 3000 ms, the change is due at 4000: 3000 ms remain now
    // and 1 ms at 3999. The limit is inclusive, so the pop at exactly 4000 succeeds.
    EXPECT_EQ(m_queue.MsUntilReady(1000), 3000);
    EXPECT_EQ(m_queue.PopReady(3999), nullptr);
    EXPECT_EQ(m_queue.MsUntilReady(3999), 1);
    auto p = m_queue.PopReady(4000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nAction, kFcFileEdit);
    // The entry carries its folder as a proxy number; the path manager the queue was given turns
    // it back into text.
    EXPECT_EQ(m_pathMgr.GetPathFromProxy(p->nPathProxy), "/w/a/");
    EXPECT_EQ(m_queue.GetCount(), 0);
    // -1 means that nothing is queued, which a caller must tell apart from 0 or more milliseconds
    // to wait.
    EXPECT_EQ(m_queue.MsUntilReady(4000), -1);
    // Taken out, the same change can be queued again.
    EXPECT_TRUE(m_queue.Add("/w/a/", "x.txt", "", kFcFileEdit, 5000));
}

TEST_F(ChangeQueueTest, BurstOfWritesIsOneChangeAppliedOnceAfterTheFirst)
{
    ASSERT_TRUE(m_queue.Add("/w/a/", "x.txt", "", kFcFileAdd, 0));
    for (int i = 1; i < 50; ++i) {
        // Add returns true only when it makes a new entry. These 49 writes, at 20 to 980 ms, merge
        // into the first one: the total rises to 50 while the distinct count stays 1.
        EXPECT_FALSE(m_queue.Add("/w/a/", "x.txt", "", kFcFileEdit, i * 20));
    }
    EXPECT_EQ(m_queue.GetTotal(), 50);
    EXPECT_EQ(m_queue.GetDistinct(), 1);
    EXPECT_TRUE(PopAll(2999).empty());
    const auto arr = PopAll(3000); // 3000 ms after the first write, although writes went on until 980 ms
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_EQ(arr[0].nAction, kFcFileAdd); // the first action stays
    EXPECT_TRUE(PopAll(100000).empty());
}

TEST_F(ChangeQueueTest, KeysSeparateWhatMustStaySeparate)
{
    struct Case
    {
        const char* pszWhat;
        std::vector<std::tuple<const char*, const char*, const char*, int>> arrAdds; // folder, name, name2, action
        size_t nEntries;
    };
    // An add and an edit of one file share a key, but a delete has its own, so delete then
    // re-create stays two steps. A rename's key covers both names in their order, which keeps
    // "there and back" as two changes.
    const Case arrCases[] = {
        {"modify then add of one file", {{"/w/", "f", "", kFcFileEdit}, {"/w/", "f", "", kFcFileAdd}}, 1},
        {"same name in two folders", {{"/w/a/", "f", "", kFcFileAdd}, {"/w/b/", "f", "", kFcFileAdd}}, 2},
        {"two renames to different names", {{"/w/", "g", "f", kFcFileRename}, {"/w/", "h", "f", kFcFileRename}}, 2},
        {"the same rename twice", {{"/w/", "g", "f", kFcFileRename}, {"/w/", "g", "f", kFcFileRename}}, 1},
        {"rename there and back", {{"/w/", "g", "f", kFcFileRename}, {"/w/", "f", "g", kFcFileRename}}, 2},
        {"delete then re-create", {{"/w/", "f", "", kFcFileDelete}, {"/w/", "f", "", kFcFileAdd}}, 2},
        {"folder add and file add", {{"/w/d/", "", "", kFcFolderAdd}, {"/w/d/", "", "", kFcFileAdd}}, 2},
    };
    for (const Case& c : arrCases) {
        // A fresh queue for each case, since entries left from the previous one would be counted
        // too.
        CFileChangeQueue queue;
        queue.SetPathMgr(&m_pathMgr);
        for (const auto& [pszFolder, pszName, pszName2, nAction] : c.arrAdds) {
            queue.Add(pszFolder, pszName, pszName2, nAction, 0);
        }
        EXPECT_EQ(queue.GetCount(), static_cast<int64_t>(c.nEntries)) << c.pszWhat;
    }
}

TEST_F(ChangeQueueTest, RemovalWithdrawsTheQueuedAddOrModifyOfTheFile)
{
    m_queue.Add("/w/", "keep.txt", "", kFcFileAdd, 0);
    m_queue.Add("/w/", "tmp.swp", "", kFcFileAdd, 10);
    m_queue.Add("/w/", "tmp.swp", "", kFcFileEdit, 20);
    // The add makes a second entry and the edit merges into it. The delete then takes that entry
    // out and queues itself, so the count stays 2 instead of reaching 3.
    m_queue.Add("/w/", "tmp.swp", "", kFcFileDelete, 30);
    EXPECT_EQ(m_queue.GetCount(), 2);
    EXPECT_EQ(m_queue.GetDistinct(), 2); // the withdrawn add never becomes a change of its own
    const auto arr = PopAll(10000);
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[0].sName, "keep.txt");
    EXPECT_EQ(arr[1].sName, "tmp.swp");
    EXPECT_EQ(arr[1].nAction, kFcFileDelete);
}

TEST_F(ChangeQueueTest, RenameIsOneChangeWithBothNames)
{
    // The new name comes first and the old one second, both in Add and in the popped entry.
    m_queue.Add("/w/", "new.txt", "old.txt", kFcFileRename, 0);
    const auto arr = PopAll(3000);
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_EQ(arr[0].nAction, kFcFileRename);
    EXPECT_EQ(arr[0].sName, "new.txt");
    EXPECT_EQ(arr[0].sName2, "old.txt");
}

TEST_F(ChangeQueueTest, EventsAreHandedOutAtOnceButNeverPastAnUnsettledHead)
{
    m_queue.Add("/w/", "", "", kFcWatchStarted, 0);
    m_queue.Add("/w/", "f", "", kFcFileAdd, 0);
    m_queue.Add("/w/b/", "", "", kFcWatchStarted, 0);
    // At 1 ms the first event leaves without waiting. The file add is then the head and is due at
    // 3000, so it also holds back the second event, and MsUntilReady reports the head's 2999 ms.
    const auto arr = PopAll(1);
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_EQ(arr[0].nAction, kFcWatchStarted);
    EXPECT_EQ(m_queue.MsUntilReady(1), 2999);
    EXPECT_EQ(PopAll(3000).size(), 2u); // entries stay in their order
}

TEST(ChangeActionTextTest, TextsAndEventFlags)
{
    const std::vector<std::tuple<int, const char*, bool>> arrCases = {
        {kFcFileAdd, "FileAdd", false},
        {kFcFileEdit, "FileEdit", false},
        {kFcFileDelete, "FileDelete", false},
        {kFcFileRename, "FileRename", false},
        {kFcFolderOp, "FolderOp", false},
        {kFcFolderAdd, "FolderAdd", false},
        {kFcWatchStarted, "AutoIndex Started", true},
        {kFcWatchFailed, "AutoIndex Failed", true},
        {kFcWatchStopped, "AutoIndex Stopped", true},
        {kFcReloadedPaths, "Reloaded Paths / Omit Folders", true},
        {kFcReloadedExts, "Reloaded Extensions", true},
        {kFcReloadedOneDrive, "Reloaded OneDrive indexing option", true},
    };
    for (const auto& [nAction, pszText, bEvent] : arrCases) {
        // Declared inside the loop so that a text left from the previous action cannot satisfy the
        // comparison.
        std::string s;
        EXPECT_EQ(GetChangeActionText(nAction, s), bEvent) << nAction;
        EXPECT_EQ(s, pszText);
    }
}

// The handler over a real folder (for its existence tests), with the clock in the test's hand.
class ChangeHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ZUFINDER_HOME must be set before the test runs, because a std::string cannot be built
        // from a null pointer. The closing slash matters: the tests append folder names directly
        // to this root.
        m_sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/w/";
        fs::create_directories(m_sRoot + "sub/deep");
        fs::create_directories(m_sRoot + "Temp");
        m_pathMgr.Load({{m_sRoot, true}}, {"Temp"});
        m_queue.SetPathMgr(&m_pathMgr);
        m_handler.SetQueue(&m_queue);
        m_handler.SetPathMgr(&m_pathMgr);
        // The lambda reads m_nNow at each call, so a test moves the handler's time just by
        // changing the member.
        m_handler.SetClock([this] { return m_nNow; });
        // Posts are recorded in order instead of reaching a window.
        m_handler.SetPost([this](unsigned nMsg, int64_t wParam, const std::string& sFolder) {
            m_arrPosts.push_back({nMsg, wParam, sFolder});
        });
    }

    std::vector<Popped> PopAll()
    {
        std::vector<Popped> arr;
        while (auto p = m_queue.PopReady(m_nNow)) {
            // The bar separates folder from name, so a change of the folder itself, with an empty
            // name, ends in "/|".
            arr.push_back({p->nAction, m_pathMgr.GetPathFromProxy(p->nPathProxy) + "|" + p->sName, p->sName2});
        }
        return arr;
    }

    struct Post
    {
        unsigned nMsg;
        int64_t wParam;
        std::string sFolder;
    };

    std::string m_sRoot;
    int64_t m_nNow = 100000;
    CPathMgr m_pathMgr;
    CFileChangeQueue m_queue;
    CIdxChangeHandler m_handler;
    std::vector<Post> m_arrPosts;
};

TEST_F(ChangeHandlerTest, PathRulesFilterAndEachQueuedChangeWakesTheWindow)
{
    m_handler.On_FileModified(m_sRoot + "Temp/", "x.txt"); // noise folder
    m_handler.On_FileModified("/elsewhere/", "x.txt");     // outside the index paths
    m_handler.On_WatchStopped(m_sRoot);                    // never queued
    EXPECT_EQ(m_queue.GetCount(), 0);
    EXPECT_TRUE(m_arrPosts.empty());
    m_handler.On_FileModified(m_sRoot + "sub/", "x.txt");
    m_handler.On_WatchStarted(0, m_sRoot);
    // The first argument is an error code: 0 queues a started event, while a nonzero one such as
    // 28 queues a failed event.
    m_handler.On_WatchStarted(28, m_sRoot + "sub/");
    EXPECT_EQ(m_queue.GetCount(), 3);
    ASSERT_EQ(m_arrPosts.size(), 3u);
    EXPECT_EQ(m_arrPosts[0].nMsg, CIdxChangeHandler::kMsgChangeQueued);
    // The file change is at the head, so the two events behind it also need the full 3000 ms.
    m_nNow += 3000;
    const auto arr = PopAll();
    ASSERT_EQ(arr.size(), 3u);
    EXPECT_EQ(arr[1].nAction, kFcWatchStarted);
    EXPECT_EQ(arr[2].nAction, kFcWatchFailed);
}

TEST_F(ChangeHandlerTest, RemovedFolderIsCompletedBySweepWithoutALaterChange)
{
    // The folder must be gone from the disk before the sweep, which looks there to choose between
    // the two outcomes.
    fs::remove_all(m_sRoot + "sub");
    m_handler.On_FileRemoved(m_sRoot, "sub");
    EXPECT_TRUE(m_handler.HasPending());
    m_nNow += 3000;
    // SweepPending returns whether removals are still waiting. At an age of exactly 3000 ms this
    // one is kept; at 3001 ms it is completed and the result turns false.
    EXPECT_TRUE(m_handler.SweepPending(m_nNow)); // not strictly older yet
    m_nNow += 1;
    EXPECT_FALSE(m_handler.SweepPending(m_nNow));
    // The sweep's own change is queued at 103001 and has to settle as well, so popping right after
    // the sweep would give the delete alone.
    m_nNow += 3000;
    const auto arr = PopAll();
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[0].nAction, kFcFileDelete);
    EXPECT_EQ(arr[0].sName, m_sRoot + "|sub");
    EXPECT_EQ(arr[1].nAction, kFcFolderOp);
    EXPECT_EQ(arr[1].sName, m_sRoot + "sub/|");
    EXPECT_EQ(m_handler.GetSeeded(), 1);
    EXPECT_EQ(m_handler.GetFiredDelete(), 1);
}

TEST_F(ChangeHandlerTest, FolderBackInTimeBecomesFolderAdd)
{
    m_handler.On_FileRemoved(m_sRoot, "gone-and-back"); // not there when removed
    fs::create_directories(m_sRoot + "gone-and-back");  // back before the sweep
    m_nNow += 3001;
    // The age of 3001 ms is just past the limit. The folder exists again by now, so the sweep
    // queues a folder add where a missing folder would give a folder operation.
    m_handler.SweepPending(m_nNow);
    m_nNow += 3000;
    const auto arr = PopAll();
    // The delete queued at the removal is still there, ahead of the folder add.
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[1].nAction, kFcFolderAdd);
    EXPECT_EQ(m_handler.GetReindexQueued(), 1);
}

TEST_F(ChangeHandlerTest, NewFolderIsQueuedAsFolderAddAndOverflowAsResync)
{
    // An empty name means the folder itself. This one call queues two entries, the folder add and
    // then a file add, which do not merge because their keys differ.
    m_handler.On_FileAdded(m_sRoot + "sub/deep/", "");
    m_handler.On_WatchOverflow(m_sRoot);
    // A read error is only posted, with its code and folder; it adds no entry, so the three popped
    // below come from the two calls above.
    m_handler.On_ReadDirectoryChangesError(28, m_sRoot + "sub/");
    m_nNow += 3000;
    const auto arr = PopAll();
    ASSERT_EQ(arr.size(), 3u);
    EXPECT_EQ(arr[0].nAction, kFcFolderAdd);
    EXPECT_EQ(arr[0].sName, m_sRoot + "sub/deep/|");
    EXPECT_EQ(arr[1].nAction, kFcFileAdd);
    EXPECT_EQ(arr[2].nAction, kFcFolderOp);
    EXPECT_EQ(arr[2].sName, m_sRoot + "|");
    bool bOverflow = false;
    bool bError = false;
    // The posts for queued changes are in the same list, so the two messages are searched for by
    // content, not by position.
    for (const Post& p : m_arrPosts) {
        bOverflow = bOverflow || (p.nMsg == CIdxChangeHandler::kMsgWatchOverflow && p.sFolder == m_sRoot);
        bError =
            bError || (p.nMsg == CIdxChangeHandler::kMsgWatchError && p.wParam == 28 && p.sFolder == m_sRoot + "sub/");
    }
    EXPECT_TRUE(bOverflow);
    EXPECT_TRUE(bError);
}

} // namespace
