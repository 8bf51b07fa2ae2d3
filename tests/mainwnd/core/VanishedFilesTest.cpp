// The files gone from the disk, out of the index: a gone file's FileID from the listed rows or from the
// index, a file still there or unknown passed over, the index rows deleted only under the indexing lock
// (and the lock given back), and a refused lock that leaves the index as it was.
#include "mainwnd/CVanishedFiles.h"

#include "support/CorpusIndexTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zu::test {
namespace {

class VanishedFilesTest : public CorpusIndexTest
{
protected:
    VanishedFilesTest() : CorpusIndexTest(6, 3) {}

    void SetUp() override
    {
        CorpusIndexTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (int k = 1; k <= 3; ++k) {
            m_mapIds[k] = IndexedFileID(m_db, m_corpus.Folder(k), CorpusFixture::Name(k));
            ASSERT_GE(m_mapIds[k], 0) << k;
        }
    }

    CVanishedFiles Make(bool bLockFree)
    {
        CVanishedFiles files(&m_db, &m_log);
        files.m_fnAcquireIndexLock = [this, bLockFree] {
            ++m_nAcquired;
            return bLockFree;
        };
        files.m_fnReleaseIndexLock = [this] { ++m_nReleased; };
        return files;
    }

    std::map<int, int64_t> m_mapIds;
    int m_nAcquired = 0;
    int m_nReleased = 0;
};

TEST_F(VanishedFilesTest, GoneFilesLeaveTheIndexUnderTheLock)
{
    ASSERT_EQ(std::remove(m_corpus.FilePath(1).c_str()), 0);
    ASSERT_EQ(std::remove(m_corpus.FilePath(2).c_str()), 0);
    CVanishedFiles files = Make(true);
    // File 1 is listed (its row gives the id), file 2 is not (the index does), file 3 is still there, and
    // the last path was never indexed.
    const CVanishedFiles::Outcome out = files.Remove(
        {m_corpus.FilePath(1), m_corpus.FilePath(2), m_corpus.FilePath(3), m_corpus.Root() + "never.txt"},
        [&](const std::string& sPath) { return sPath == m_corpus.FilePath(1) ? m_mapIds[1] : int64_t{-1}; });
    EXPECT_TRUE(out.status.Ok()) << out.status.sMessage;
    EXPECT_EQ(out.setIds, (std::set<int64_t>{m_mapIds[1], m_mapIds[2]}));
    EXPECT_EQ(IndexedFileID(m_db, m_corpus.Folder(1), CorpusFixture::Name(1)), -1);
    EXPECT_EQ(IndexedFileID(m_db, m_corpus.Folder(2), CorpusFixture::Name(2)), -1);
    EXPECT_EQ(IndexedFileID(m_db, m_corpus.Folder(3), CorpusFixture::Name(3)), m_mapIds[3]);
    EXPECT_TRUE(IndexedWords(m_db, m_corpus.FilePath(2)).empty());
    EXPECT_EQ(m_nAcquired, 1);
    EXPECT_EQ(m_nReleased, 1);
}

TEST_F(VanishedFilesTest, ALockHeldElsewhereKeepsTheIndexRows)
{
    ASSERT_EQ(std::remove(m_corpus.FilePath(1).c_str()), 0);
    CVanishedFiles files = Make(false);
    const CVanishedFiles::Outcome out = files.Remove({m_corpus.FilePath(1)}, {});
    EXPECT_TRUE(out.status.IsBusy());
    EXPECT_EQ(out.setIds, (std::set<int64_t>{m_mapIds[1]})); // the list rows still go
    EXPECT_EQ(IndexedFileID(m_db, m_corpus.Folder(1), CorpusFixture::Name(1)), m_mapIds[1]);
    EXPECT_EQ(m_nReleased, 0); // nothing to give back
}

TEST_F(VanishedFilesTest, NothingGoneTakesNoLock)
{
    CVanishedFiles files = Make(true);
    const CVanishedFiles::Outcome out = files.Remove({m_corpus.FilePath(1), m_corpus.FilePath(2)}, {});
    EXPECT_TRUE(out.status.Ok());
    EXPECT_TRUE(out.setIds.empty());
    EXPECT_EQ(m_nAcquired, 0);
}

} // namespace
} // namespace zu::test
