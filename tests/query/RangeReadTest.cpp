// Reading a one-word search's rows in ranges of file ids on several connections: the listing equals the
// statement's own on every oracle search; a posting row without its file, an open transaction and an
// index changed under the reader all fall back to the statement; the workers read in the caller's
// snapshot.
#include "OracleTest.h"
#include "QueryIndexFixture.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "platform/ZuPaths.h"
#include "query/CQuery.h"
#include "query/CQueryEngine.h"
#include "query/CQueryEngineV2.h"
#include "query/CRangeRowReader.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zu::test {
namespace {

// What a search listed, in order, with what the window shows of each row.
struct Listing
{
    ESearchResult nResult = ESearchResult::Failed;
    std::vector<std::string> arrRows; // id, score text and full path of each row
    CMapStrToInt mapExt;
    int nRanges = 0;
};

bool WaitUntilReady(CQueryEngine& engine)
{
    engine._PrepareRangeReader();
    for (int i = 0; i < 1000 && !engine.RangeReaderReady(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return engine.RangeReaderReady();
}

// An engine that reads every one-word search in ranges (nWorkers > 0) or never (0).
void SetUpEngine(CQueryEngine& engine, MLiteDb& db, CLogMgr* pLog, int nWorkers)
{
    engine.Init(&db, pLog);
    engine.nRangeWorkers = nWorkers;
    engine.nRangeMinRows = 1;
}

Listing Search(CQueryEngine& engine, CResultRows& rows, const std::string& sText, CSearchRequest request)
{
    Listing listing;
    CQuery query;
    bool bNothing = false;
    engine.CompileQuery(sText, query, 0, bNothing);
    CMapIntToInt mapRows;
    request.pRows = &rows;
    request.pRowMap = &mapRows;
    request.pExtRowCounts = &listing.mapExt;
    CMapStrToInt mapAlias;
    std::string sDiag;
    bool bLoader = true;
    listing.nResult = engine.QueryIndex(mapAlias, request, query, sDiag, bLoader);
    listing.nRanges = engine.nLastRanges;
    for (int nRow = 0; nRow < rows.GetItemCount(); ++nRow) {
        listing.arrRows.push_back(std::to_string(rows.Row(nRow).nFileID) + " " +
                                  rows.GetItemText(nRow, CResultRows::kColScore) + " " + rows.FullPath(nRow));
    }
    return listing;
}

TEST(RangeReadOracleTest, EverySearchListsWhatItsStatementLists)
{
    OracleIndex& index = OracleIndex::Get();
    ASSERT_TRUE(index.Ok()) << index.Error();
    CResultRows serialRows;
    CResultRows rangedRows;
    CQueryEngine serial;
    CQueryEngine ranged;
    SetUpEngine(serial, index.Db(), &index.Log(), 0);
    SetUpEngine(ranged, index.Db(), &index.Log(), 3);
    ASSERT_TRUE(WaitUntilReady(ranged));

    int nRangedRuns = 0;
    // The whole lists, and lists cut by the row limit (the statement's first rows in file-id order).
    for (int nMaxRows : {5000, 2}) {
        for (int nRankMode : {CResultRows::kRankRelevance, CResultRows::kRankCount}) {
            for (const OracleCase& c : OracleSearches()) {
                SCOPED_TRACE(c.search.Describe() + " rank=" + std::to_string(nRankMode) +
                             " max=" + std::to_string(nMaxRows));
                CSearchRequest request;
                CUIntArray arrDomain;
                index.FillRequest(c.search, request, arrDomain);
                request.nRankMode = nRankMode;
                request.nMaxRows = nMaxRows;
                const Listing expected = Search(serial, serialRows, c.search.sText, request);
                const Listing got = Search(ranged, rangedRows, c.search.sText, request);
                EXPECT_EQ(expected.nRanges, 0);
                EXPECT_EQ(got.nResult, expected.nResult);
                EXPECT_EQ(got.arrRows, expected.arrRows);
                EXPECT_EQ(got.mapExt, expected.mapExt);
                nRangedRuns += got.nRanges > 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(nRangedRuns, 0) << "no search was read in ranges";
}

// A small index of its own, with a second engine that never reads in ranges.
class RangeReadTest : public QueryIndexFixture
{
protected:
    void SetUp() override
    {
        std::map<std::string, std::string> mapFiles;
        for (int i = 0; i < 40; ++i) {
            mapFiles["f" + std::to_string(100 + i) + ".txt"] =
                std::string(i % 3 == 0 ? "walrus walrus " : "walrus ") + "tusk" + std::to_string(i);
        }
        BuildIndex(mapFiles);
        SetUpEngine(m_engine, m_db, &m_log, 2);
        SetUpEngine(m_serial, m_db, &m_log, 0);
        ASSERT_TRUE(WaitUntilReady(m_engine));
    }

    Listing Ranged(const std::string& sText) { return Search(m_engine, m_rows, sText, CSearchRequest()); }
    Listing Serial(const std::string& sText) { return Search(m_serial, m_serialRows, sText, CSearchRequest()); }

    CLogMgr m_log;
    CResultRows m_rows;
    CResultRows m_serialRows;
    CQueryEngine m_serial;
};

TEST_F(RangeReadTest, AWordInManyFilesIsReadInRanges)
{
    const Listing got = Ranged("walrus");
    EXPECT_EQ(got.nRanges, 3); // two workers and the calling thread
    ASSERT_EQ(got.arrRows.size(), 40U);
    EXPECT_EQ(got.arrRows, Serial("walrus").arrRows);
    // Not for a word in fewer files than the least, nor for two words.
    m_engine.nRangeMinRows = 41;
    EXPECT_EQ(Ranged("walrus").nRanges, 0);
    m_engine.nRangeMinRows = 1;
    EXPECT_EQ(Ranged("walrus tusk7").nRanges, 0);
}

TEST_F(RangeReadTest, APostingRowWithoutItsFileFallsBackToTheStatement)
{
    // The file row of one of the word's files is gone; its posting rows stay.
    const int64_t nVictim = FileId("f120.txt");
    ASSERT_GT(nVictim, 0);
    ASSERT_TRUE(m_db.Exec_NoRowCt("DELETE FROM Uri WHERE FileID=" + std::to_string(nVictim)));
    const Listing expected = Serial("walrus");
    ASSERT_EQ(expected.arrRows.size(), 39U);
    const Listing got = Ranged("walrus");
    EXPECT_EQ(got.nRanges, 0);
    EXPECT_EQ(got.arrRows, expected.arrRows);
}

TEST_F(RangeReadTest, InsideATransactionTheStatementReadsAlone)
{
    ASSERT_TRUE(m_db.Exec_NoRowCt("BEGIN"));
    const Listing got = Ranged("walrus");
    ASSERT_TRUE(m_db.Exec_NoRowCt("COMMIT"));
    EXPECT_EQ(got.nRanges, 0);
    EXPECT_EQ(got.arrRows, Serial("walrus").arrRows);
}

// The reader alone: its workers read in the snapshot the caller holds, and a caller whose log held no
// transaction learns that the index changed.
class RangeReaderSnapshotTest : public QueryIndexFixture
{
protected:
    void SetUp() override
    {
        std::map<std::string, std::string> mapFiles;
        for (int i = 0; i < 12; ++i) {
            mapFiles["g" + std::to_string(i) + ".txt"] = "narwhal";
        }
        BuildIndex(mapFiles);
        m_sSql = std::string("SELECT ") + CQueryEngineV2::kResultColumns +
                 " FROM Uri AS U WHERE U.FileID>=?1 AND U.FileID<?2 ORDER BY U.FileID";
        ASSERT_TRUE(m_db.QueryOneInt64("SELECT MAX(FileID) FROM Uri", m_nMaxId));
    }

    // Opens a second connection to the index and deletes one file's row there.
    void DeleteElsewhere(int64_t nFileID)
    {
        MLiteDb other;
        ASSERT_TRUE(other.PreOpen(zu::DataFolder(), false, "zu-finder"));
        ASSERT_TRUE(other.Open(false));
        ASSERT_TRUE(other.Exec_NoRowCt("DELETE FROM Uri WHERE FileID=" + std::to_string(nFileID)));
    }

    bool Read(CRangeRowReader& reader, sqlite3_snapshot* pSnapshot, std::size_t& nRows)
    {
        std::vector<std::vector<CResultRow>> arrParts;
        const std::vector<int64_t> arrBounds{0, m_nMaxId / 2, m_nMaxId + 1};
        const bool bOk = reader.Read(m_sSql, arrBounds, false, pSnapshot, arrParts);
        nRows = 0;
        for (const auto& arrPart : arrParts) {
            nRows += arrPart.size();
        }
        return bOk;
    }

    static bool WaitReady(CRangeRowReader& reader)
    {
        for (int i = 0; i < 1000 && !reader.IsReady(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return reader.IsReady();
    }

    std::string m_sSql;
    int64_t m_nMaxId = 0;
};

TEST_F(RangeReaderSnapshotTest, WorkersReadTheCallersSnapshot)
{
    CRangeRowReader reader(2);
    reader.Open(m_db.GetDataFolder(), nullptr);
    ASSERT_TRUE(WaitReady(reader));
    // The caller's read transaction, with a snapshot of a log that holds transactions (the indexing).
    auto fnReadInSnapshot = [&](std::size_t& nRows, const std::function<void()>& fnBetween) {
        ASSERT_TRUE(m_db.Exec_NoRowCt("BEGIN"));
        sqlite3_snapshot* pSnapshot = nullptr;
        ASSERT_EQ(sqlite3_snapshot_get(m_db.GetHandle(), "main", &pSnapshot), SQLITE_OK);
        fnBetween();
        EXPECT_TRUE(Read(reader, pSnapshot, nRows));
        sqlite3_snapshot_free(pSnapshot);
        ASSERT_TRUE(m_db.Exec_NoRowCt("COMMIT"));
    };
    std::size_t nRows = 0;
    fnReadInSnapshot(nRows, [&] { DeleteElsewhere(m_nMaxId); });
    EXPECT_EQ(nRows, 12U); // the file deleted after the snapshot is still there
    fnReadInSnapshot(nRows, [] {});
    EXPECT_EQ(nRows, 11U);
    // A log that holds transactions is no empty log.
    EXPECT_FALSE(Read(reader, nullptr, nRows));
}

TEST_F(RangeReaderSnapshotTest, AnEmptyLogThatFillsMeansTheIndexChanged)
{
    // Closed by every connection, the log is gone; opened again, it holds no transaction.
    m_engine.Init(nullptr, nullptr);
    m_db.Close(nullptr, false);
    ASSERT_TRUE(m_db.Open(false));
    CRangeRowReader reader(2);
    reader.Open(m_db.GetDataFolder(), nullptr);
    ASSERT_TRUE(WaitReady(reader));

    ASSERT_TRUE(m_db.Exec_NoRowCt("BEGIN"));
    sqlite3_snapshot* pSnapshot = nullptr;
    ASSERT_NE(sqlite3_snapshot_get(m_db.GetHandle(), "main", &pSnapshot), SQLITE_OK);
    std::size_t nRows = 0;
    EXPECT_TRUE(Read(reader, nullptr, nRows)); // nothing changed: the workers read the same file
    EXPECT_EQ(nRows, 12U);
    DeleteElsewhere(m_nMaxId);
    EXPECT_FALSE(Read(reader, nullptr, nRows));
    ASSERT_TRUE(m_db.Exec_NoRowCt("COMMIT"));
}

TEST_F(RangeReaderSnapshotTest, AReplacedIndexFileIsOpenedAgain)
{
    CRangeRowReader reader(2);
    reader.Open(m_db.GetDataFolder(), nullptr);
    ASSERT_TRUE(WaitReady(reader));
    // Another file at the same path (the old one moved aside, as a rebuild of the index does): the
    // workers open that one.
    const std::string sFile = m_db.GetDbPathFile();
    m_engine.Init(nullptr, nullptr);
    m_db.Close(nullptr, false);
    for (const char* pszSuffix : {"", "-wal", "-shm"}) {
        const std::string sFrom = sFile + pszSuffix;
        ASSERT_TRUE(!std::filesystem::exists(sFrom) || std::rename(sFrom.c_str(), (sFrom + ".old").c_str()) == 0);
    }
    {
        MLiteDb fresh;
        ASSERT_TRUE(fresh.PreOpen(zu::DataFolder(), false, "zu-finder"));
        ASSERT_TRUE(fresh.Open(false));
        ASSERT_TRUE(
            fresh.Exec_NoRowCt(std::string("CREATE TABLE Uri AS SELECT * FROM (SELECT 1 AS FileID, 0 AS ModGen, "
                                           "'x' AS UriExtText, 0 AS PathID, 0 AS SizeBytes, 0 AS ModN, 0 AS "
                                           "CreN, 0 AS IndN, 0 AS IdxWords_SumCt, 0 AS IdxDur_MS, 0 AS "
                                           "IdxWords_Distinct)")));
    }
    reader.Open(m_db.GetDataFolder(), nullptr);
    ASSERT_TRUE(WaitReady(reader));
    std::size_t nRows = 0;
    ASSERT_TRUE(Read(reader, nullptr, nRows)); // the new file's log is empty
    EXPECT_EQ(nRows, 1U);
}

} // namespace
} // namespace zu::test
