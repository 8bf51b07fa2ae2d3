// The crawler and index writer against the obvious corpus: after a pass the Uri, Path, word and posting
// rows are exactly those the files imply; a second pass changes nothing; an edited, a new and a deleted
// file are each reflected and nothing else changes.
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIo.h"
#include "base/index/CFullTextTypes.h"
#include "base/index/MFileFind.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using zu::test::CorpusFixture;

namespace {

class IndexerCorpusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = std::string(getenv("ZUFINDER_HOME")) + "/corpus/";
        ASSERT_TRUE(m_corpus.Build());
        CIndexSchema::Register();
        ASSERT_TRUE(zu::test::OpenNewIndex(m_db));
    }

    int Pass(std::string* psStatus = nullptr) { return zu::test::IndexFolder(m_db, m_sRoot, 3, psStatus); }

    int64_t Count(const std::string& sSql)
    {
        int64_t n = -1;
        m_db.QueryOneInt64(sSql, n);
        return n;
    }

    int64_t PostingRows()
    {
        int64_t nSum = 0;
        for (int n = 0; n < zu::kPartitionCount; ++n) {
            nSum += Count("SELECT COUNT(*) FROM fwc" + std::to_string(n));
        }
        return nSum;
    }

    // Every (table, row) of the index's content as text, to compare two states exactly.
    std::multiset<std::string> Snapshot()
    {
        std::multiset<std::string> set;
        auto add = [&](const std::string& sSql, const std::string& sTag) {
            MLiteStmtPtr p = m_db.StmtGetPtr(sSql);
            ASSERT_TRUE(p != nullptr) << sSql;
            while (p->Step_Row()) {
                std::string s = sTag;
                for (int c = 0; c < p->GetColumnCount(); ++c) {
                    s += '|';
                    s += p->GetColumn_Text(c);
                }
                set.insert(s);
            }
        };
        add("SELECT FileID,PathID,UriExtText,SizeBytes,ModN,ModGen,IdxWords_SumCt,IdxWords_Distinct,TagEncoding "
            "FROM Uri",
            "U");
        add("SELECT PathID,Path,PathLower FROM Path", "P");
        add("SELECT * FROM UriDistinct", "D");
        for (int n = 0; n < zu::kPartitionCount; ++n) {
            add(fmt::format("SELECT * FROM FtsWord_{}", n), fmt::format("W{}", n));
            add(fmt::format("SELECT * FROM fwc{}", n), fmt::format("C{}", n));
        }
        return set;
    }

    // The words of all partitions' word tables, and the largest word id.
    int64_t WordCount()
    {
        int64_t nWords = 0;
        for (int n = 0; n < zu::kPartitionCount; ++n) {
            nWords += Count(fmt::format("SELECT COUNT(*) FROM FtsWord_{}", n));
        }
        return nWords;
    }
    int64_t MaxWordID()
    {
        int64_t nMax = 0;
        for (int n = 0; n < zu::kPartitionCount; ++n) {
            nMax = std::max(nMax, Count(fmt::format("SELECT IFNULL(MAX(WordID),0) FROM FtsWord_{}", n)));
        }
        return nMax;
    }

    // Checks that the index holds exactly the corpus's files with exactly their words.
    void ExpectIndexMatches(const std::map<std::string, std::map<std::string, int>>& mapExpected)
    {
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), static_cast<int64_t>(mapExpected.size()));
        int64_t nRows = 0;
        std::set<std::string> setAllWords;
        for (const auto& [sPath, mapWords] : mapExpected) {
            EXPECT_EQ(zu::test::IndexedWords(m_db, sPath), mapWords) << sPath;
            nRows += static_cast<int64_t>(mapWords.size());
            for (const auto& [w, n] : mapWords) {
                setAllWords.insert(w);
            }
        }
        EXPECT_EQ(PostingRows(), nRows);
        // The dictionary holds the files' words and the tag words, nothing else.
        int64_t nTags = 0;
        CFullTextIo io;
        io.Init4(CFullTextIo::kAllocQuery, &m_db, nullptr);
        for (const auto& sTag : CFullTextTypes::TagWords()) {
            const std::string sKey = zu::LowerText(sTag);
            if (io.FtsWord_GetWordID4(sKey, zu::WordPartition(sKey)) >= 0 && setAllWords.count(sKey) == 0) {
                ++nTags;
            }
        }
        EXPECT_EQ(WordCount(), static_cast<int64_t>(setAllWords.size()) + nTags);
        for (const auto& w : setAllWords) {
            EXPECT_GE(io.FtsWord_GetWordID4(w, zu::WordPartition(w)), 0) << w;
        }
        // One Path row per folder that holds files, and each file's UriDistinct name.
        std::set<std::string> setFolders;
        for (const auto& [sPath, m] : mapExpected) {
            setFolders.insert(sPath.substr(0, sPath.rfind('/') + 1));
        }
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Path"), static_cast<int64_t>(setFolders.size()));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM UriDistinct"), static_cast<int64_t>(mapExpected.size()));
    }

    std::map<std::string, std::map<std::string, int>> CorpusExpectation()
    {
        std::map<std::string, std::map<std::string, int>> map;
        for (int k = 1; k <= m_corpus.FileCount(); ++k) {
            map[m_corpus.FilePath(k)] = m_corpus.ExpectedWords(k);
        }
        return map;
    }

    std::string m_sRoot = std::string(getenv("ZUFINDER_HOME")) + "/corpus/";
    CorpusFixture m_corpus{m_sRoot, 40, 6};
    MLiteDb m_db;
};

TEST_F(IndexerCorpusTest, FirstPassStoresExactlyTheFilesWords)
{
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    ExpectIndexMatches(CorpusExpectation());
    // Use counts: word i appears i + 1 times in every file with bit i set.
    for (int i = 0; i < m_corpus.BitCount(); ++i) {
        const std::string& w = CorpusFixture::BitWords()[i];
        const int nPart = zu::WordPartition(w);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM fwc" + std::to_string(nPart) + " C,FtsWord_" + std::to_string(nPart) +
                        " W WHERE W.WordID=C.WordID AND W.WordTextLower='" + w +
                        "' AND C.UseCt=" + std::to_string(i + 1)),
                  static_cast<int64_t>(m_corpus.FilesWithBit(i).size()))
            << w;
    }
    // Uri's derived columns.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri WHERE UriExtTextLower<>lower(UriExtText)"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri WHERE UriExtText='f12.txt' AND UriExtTextLowerReverse='txt.21f'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri WHERE IdxWords_Distinct<1 OR IdxWords_SumCt<IdxWords_Distinct OR "
                    "ExtID<>(SELECT ExtID FROM Extension WHERE ExtText='.txt') OR FtsAppID<>100"),
              0);
    // Ids: one increasing sequence for files and words, kept in MaxID.
    EXPECT_EQ(Count("SELECT IdValue FROM MaxID WHERE TableName='uri'"),
              std::max(Count("SELECT MAX(FileID) FROM Uri"), MaxWordID()));
}

TEST_F(IndexerCorpusTest, SecondPassChangesNothing)
{
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    const auto before = Snapshot();
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(IndexerCorpusTest, EditedNewAndDeletedFilesAreEachReflected)
{
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    auto expected = CorpusExpectation();

    // Edit file 5 (bits 0 and 2) to hold the words of file 2 (bit 1); same size would hide nothing: the
    // modification time changes too.
    const std::string sEdited = m_corpus.FilePath(5);
    ASSERT_TRUE(zu::test::WriteFile(sEdited, m_corpus.Text(2) + "kilo\n"));
    fs::last_write_time(sEdited, fs::last_write_time(sEdited) + std::chrono::seconds(5));
    expected[sEdited] =
        CorpusFixture::ExpectedWordsOf(m_corpus.Folder(5), CorpusFixture::Name(5), m_corpus.Text(2) + "kilo\n");
    // A new file in a new folder, and a deleted file.
    const std::string sNewFolder = m_sRoot + "new dir/";
    ASSERT_TRUE(zu::test::WriteFile(sNewFolder + "n1.txt", "lima lima golf"));
    expected[sNewFolder + "n1.txt"] = CorpusFixture::ExpectedWordsOf(sNewFolder, "n1.txt", "lima lima golf");
    ASSERT_TRUE(fs::remove(m_corpus.FilePath(7)));
    expected.erase(m_corpus.FilePath(7));
    const int64_t nModGen = Count("SELECT ModGen FROM Uri WHERE UriExtText='f5.txt'");

    MFileFind finder;
    ASSERT_TRUE(finder.Init(&m_db, nullptr));
    finder.PrepareReindex(false);
    ASSERT_EQ(finder.SearchDrives2("Zu-Finder 26.0", ""), MFileFind::kResultOk);
    EXPECT_EQ(finder.m_nAddCt, 1);
    EXPECT_EQ(finder.m_nModifyCt, 1);
    EXPECT_EQ(finder.m_nDeleteCt, 1);
    EXPECT_EQ(finder.m_nUnchangedCt, m_corpus.FileCount() - 2);
    ExpectIndexMatches(expected);
    EXPECT_EQ(Count("SELECT ModGen FROM Uri WHERE UriExtText='f5.txt'"), nModGen + 1);
}

// The workers take word ids from the writer's cache while the writer adds to it and, at its bound, empties
// it: with a cache of a few words that starts over all the time, and new words written a few at a time, a
// first pass and a pass over edits store exactly the words that they store with the whole dictionary held.
TEST_F(IndexerCorpusTest, AWordCacheThatStartsOverOftenStoresTheSameWords)
{
    auto small = [](MFileFind& f) {
        f.m_nMaxCachedWords = 8;
        f.m_nMaxPreloadWords = 4;
        f.m_nMaxPendingRows = 50;
        f.m_nMaxNewWords = 5; // new words go into their tables in many small batches between flushes
    };
    ASSERT_EQ(zu::test::IndexFolder(m_db, m_sRoot, 4, nullptr, small), MFileFind::kResultOk);
    ExpectIndexMatches(CorpusExpectation());

    auto expected = CorpusExpectation();
    for (int k : {3, 9, 14}) {
        const std::string sPath = m_corpus.FilePath(k);
        const std::string sText = m_corpus.Text(k + 1) + " quebec Romeo sierra";
        ASSERT_TRUE(zu::test::WriteFile(sPath, sText));
        fs::last_write_time(sPath, fs::last_write_time(sPath) + std::chrono::seconds(5));
        expected[sPath] = CorpusFixture::ExpectedWordsOf(m_corpus.Folder(k), CorpusFixture::Name(k), sText);
    }
    MFileFind finder;
    ASSERT_TRUE(finder.Init(&m_db, nullptr));
    small(finder);
    finder.CreateThreadpool(false, 4);
    finder.PrepareReindex(false);
    ASSERT_EQ(finder.SearchDrives2("Zu-Finder 26.0", ""), MFileFind::kResultOk);
    EXPECT_EQ(finder.m_nModifyCt, 3);
    ExpectIndexMatches(expected);
}

TEST_F(IndexerCorpusTest, OneFileAndOneFolderUpdatesTouchNothingElse)
{
    ASSERT_EQ(Pass(), MFileFind::kResultOk);
    auto expected = CorpusExpectation();
    MFileFind finder;
    ASSERT_TRUE(finder.Init(&m_db, nullptr));
    finder.PrepareReindex(false);

    // One changed file of a folder.
    const std::string sFolder = m_corpus.Folder(6);
    ASSERT_TRUE(zu::test::WriteFile(m_corpus.FilePath(6), "hotel hotel"));
    fs::last_write_time(m_corpus.FilePath(6), fs::last_write_time(m_corpus.FilePath(6)) + std::chrono::seconds(3));
    expected[m_corpus.FilePath(6)] = CorpusFixture::ExpectedWordsOf(sFolder, CorpusFixture::Name(6), "hotel hotel");
    EXPECT_EQ(finder.ReindexParent(sFolder, CorpusFixture::Name(6)), MFileFind::kResultOk);
    // Nothing to do for an unchanged one.
    EXPECT_EQ(finder.ReindexParent(sFolder, CorpusFixture::Name(10)), MFileFind::kResultNothing);
    // One-file updates leave the unused words to a collection now and then.
    ASSERT_TRUE(finder.CollectGarbage());
    ExpectIndexMatches(expected);

    // A renamed file and a renamed folder.
    fs::rename(m_corpus.FilePath(2), sFolder + "renamed.txt");
    expected[sFolder + "renamed.txt"] = CorpusFixture::ExpectedWordsOf(sFolder, "renamed.txt", m_corpus.Text(2));
    expected.erase(m_corpus.FilePath(2));
    EXPECT_EQ(finder.ReindexRename(sFolder, "renamed.txt", CorpusFixture::Name(2)), MFileFind::kResultOk);
    ASSERT_TRUE(finder.CollectGarbage());
    ExpectIndexMatches(expected);

    const std::string sOld = m_sRoot + "sub1/";
    const std::string sNew = m_sRoot + "moved/";
    fs::rename(sOld, sNew);
    std::map<std::string, std::map<std::string, int>> moved;
    for (auto& [sPath, words] : expected) {
        if (sPath.rfind(sOld, 0) == 0) {
            const std::string sName = sPath.substr(sOld.size());
            const int k = std::stoi(sName.substr(1));
            moved[sNew + sName] = CorpusFixture::ExpectedWordsOf(sNew, sName, m_corpus.Text(k));
        } else {
            moved[sPath] = words;
        }
    }
    EXPECT_EQ(finder.ReindexRename(m_sRoot, "moved", "sub1"), MFileFind::kResultOk);
    ASSERT_TRUE(finder.CollectGarbage());
    ExpectIndexMatches(moved);

    // A folder that vanished, removed by path; one that still exists keeps its rows.
    fs::remove_all(sNew);
    for (auto it = moved.begin(); it != moved.end();) {
        it = it->first.rfind(sNew, 0) == 0 ? moved.erase(it) : std::next(it);
    }
    EXPECT_TRUE(finder.DeleteIndex_ByPath(m_sRoot + "sub3/"));
    EXPECT_TRUE(finder.DeleteIndex_ByPath(sNew));
    EXPECT_GT(finder.m_nDeleteCt, 0);
    ASSERT_TRUE(finder.CollectGarbage());
    ExpectIndexMatches(moved);
    // The sweeps took the unused words' sound keys along, and only theirs.
    EXPECT_EQ(zu::test::AllWordKeys(m_db), zu::test::WordKeysOfTheWords(m_db));
}

TEST_F(IndexerCorpusTest, AnIndexPathThatIsALinkIsFollowed)
{
    const std::string sLink = std::string(getenv("ZUFINDER_HOME")) + "/linked";
    fs::create_directory_symlink(m_sRoot, sLink);
    ASSERT_EQ(zu::test::IndexFolder(m_db, sLink, 2), MFileFind::kResultOk);
    // The link is the only index path: every file is indexed under it.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), m_corpus.FileCount());
    EXPECT_GT(zu::test::IndexedFileID(m_db, sLink + "/sub1/", "f1.txt"), 0);
}

} // namespace
