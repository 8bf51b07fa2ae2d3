// The word lists of the indexed files: their coding, the deletion of a file's postings through its list,
// and the lists of an index written before them.
#include "base/index/ZuFileWords.h"

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/db/sqlite/ZuPostingBlocks.h"
#include "base/db/sqlite/ZuSqliteBytes.h"
#include "base/text/ZuText.h"
#include "base/util/ZuVarint.h"

#include <sqlite3.h>
#include <zstd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <queue>
#include <tuple>

namespace zu {

namespace {

constexpr std::size_t kMinPackedBytes = 64;      // shorter lists are stored as they are
constexpr int kPackLevel = 3;                    // zstd's default level
constexpr std::size_t kMaxListBytes = 256 << 20; // far above any file's list: a larger size is damage

std::string IdList(const std::vector<int64_t>& arrIds)
{
    std::string s;
    for (int64_t n : arrIds) {
        s += (s.empty() ? "" : ",") + std::to_string(n);
    }
    return s;
}

} // namespace

std::string PackWordIds(std::vector<int64_t> arrIds)
{
    std::sort(arrIds.begin(), arrIds.end());
    arrIds.erase(std::unique(arrIds.begin(), arrIds.end()), arrIds.end());
    std::string s;
    s.reserve(arrIds.size() * 3);
    int64_t nLast = 0;
    for (int64_t nId : arrIds) {
        if (nId < 1) {
            continue;
        }
        PutVarint(s, static_cast<uint64_t>(nId - nLast));
        nLast = nId;
    }
    if (s.size() < kMinPackedBytes) {
        return s;
    }
    // The words a file brought into the index have consecutive ids, so long lists hold long runs of gaps of
    // one, which compression takes to next to nothing: a quarter less on real files.
    std::string sPacked(1 + ZSTD_compressBound(s.size()), '\0');
    const std::size_t nPacked = ZSTD_compress(sPacked.data() + 1, sPacked.size() - 1, s.data(), s.size(), kPackLevel);
    if (ZSTD_isError(nPacked) || 1 + nPacked >= s.size()) {
        return s;
    }
    sPacked.resize(1 + nPacked);
    return sPacked;
}

bool UnpackWordIds(std::string_view sList, std::vector<int64_t>& arrIds)
{
    std::string sPlain;
    if (!sList.empty() && sList[0] == '\0') {
        const unsigned long long nSize = ZSTD_getFrameContentSize(sList.data() + 1, sList.size() - 1);
        if (nSize == ZSTD_CONTENTSIZE_ERROR || nSize == ZSTD_CONTENTSIZE_UNKNOWN || nSize == 0 ||
            nSize > kMaxListBytes) {
            return false;
        }
        sPlain.resize(static_cast<std::size_t>(nSize));
        const std::size_t nGot = ZSTD_decompress(sPlain.data(), sPlain.size(), sList.data() + 1, sList.size() - 1);
        if (ZSTD_isError(nGot) || nGot != sPlain.size() || sPlain[0] == '\0') {
            return false;
        }
        sList = sPlain;
    }
    return GetIdGaps(sList, 0, arrIds);
}

bool DeleteFilePostings(MLiteDb& db, const std::vector<int64_t>& arrFids, std::string& sError)
{
    if (arrFids.empty()) {
        return true;
    }
    const std::string sIn = IdList(arrFids);
    struct Row
    {
        int64_t nWordID;
        int64_t nFid;
    };
    std::vector<Row> arrRows;
    std::vector<int64_t> arrScan; // files whose postings are found by a scan instead
    {
        MLiteStmtPtr pLists(db.StmtGet_SingleUse("SELECT Fid,WordIDs FROM FtsFileWords WHERE Fid IN(" + sIn + ")"));
        if (!pLists) {
            sError = "cannot read the files' word lists: " + db.GetLastErrorText();
            return false;
        }
        std::vector<int64_t> arrIds;
        while (pLists->Step_Row()) {
            const int64_t nFid = pLists->GetColumn_Int64(0);
            arrIds.clear();
            if (!UnpackWordIds(ColumnBytes(pLists->GetHandle(), 1), arrIds)) {
                arrScan.push_back(nFid);
                continue;
            }
            for (int64_t nWordID : arrIds) {
                arrRows.push_back({nWordID, nFid});
            }
        }
        if (pLists->HasError()) {
            sError = "cannot read the files' word lists: " + db.GetLastErrorText();
            return false;
        }
    }
    // Each word's files out of its blocks, a word at a time in the blocks' order.
    std::sort(arrRows.begin(), arrRows.end(),
              [](const Row& a, const Row& b) { return std::tie(a.nWordID, a.nFid) < std::tie(b.nWordID, b.nFid); });
    CPostingStore store(db.GetHandle());
    std::vector<int64_t> arrWordFids;
    std::size_t i = 0;
    while (i < arrRows.size()) {
        const int64_t nWordID = arrRows[i].nWordID;
        arrWordFids.clear();
        for (; i < arrRows.size() && arrRows[i].nWordID == nWordID; ++i) {
            arrWordFids.push_back(arrRows[i].nFid);
        }
        if (!store.Remove(nWordID, arrWordFids.data(), arrWordFids.size())) {
            sError = "cannot delete postings: " + store.Error();
            return false;
        }
    }
    // The postings of files whose list is damaged: found by a scan of every block (slow, but nothing of the
    // file stays behind).
    if (!arrScan.empty() && !store.RemoveEverywhere(arrScan)) {
        sError = "cannot delete postings: " + store.Error();
        return false;
    }
    if (db.Exec("DELETE FROM FtsFileWords WHERE Fid IN(" + sIn + ")") < 0) {
        sError = "cannot delete the files' word lists: " + db.GetLastErrorText();
        return false;
    }
    return true;
}

bool BuildFileWords(MLiteDb& db, int64_t& nFiles, std::string& sError)
{
    nFiles = 0;
    if (!db.Exec_NoRowCt(CIndexSchema::FileWordsSql())) {
        sError = "cannot create table FtsFileWords: " + db.GetLastErrorText();
        return false;
    }
    // One cursor a partition, each in (Fid, WordID) order; a heap of their current rows gives every
    // posting in (Fid, WordID) order.
    std::vector<MLiteStmtPtr> arrCursors;
    arrCursors.reserve(kPartitionCount);
    using Head = std::tuple<int64_t, int64_t, std::size_t>; // Fid, WordID, cursor
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    auto advance = [&](std::size_t nCursor) {
        MLiteStmt& c = *arrCursors[nCursor];
        if (c.Step_Row()) {
            heads.emplace(c.GetColumn_Int64(0), c.GetColumn_Int64(1), nCursor);
            return true;
        }
        if (c.HasError()) {
            sError = "cannot read the postings: " + db.GetLastErrorText();
            return false;
        }
        return true;
    };
    for (int n = 0; n < kPartitionCount; ++n) {
        arrCursors.push_back(db.StmtGetPtr(fmt::format("SELECT Fid,WordID FROM fwc{} ORDER BY Fid,WordID", n)));
        if (!arrCursors.back()) {
            sError = "cannot read the postings of partition " + std::to_string(n) + ": " + db.GetLastErrorText();
            return false;
        }
        if (!advance(arrCursors.size() - 1)) {
            return false;
        }
    }
    MLiteStmtPtr pIns(db.StmtGetPtr("INSERT OR REPLACE INTO FtsFileWords(Fid,WordIDs)VALUES(?1,?2)"));
    if (!pIns) {
        sError = "cannot write table FtsFileWords: " + db.GetLastErrorText();
        return false;
    }
    std::vector<int64_t> arrIds;
    int64_t nFid = -1;
    auto writeList = [&] {
        if (arrIds.empty()) {
            return true;
        }
        const std::string sList = PackWordIds(arrIds);
        arrIds.clear();
        pIns->Bind_Int64(1, nFid);
        sqlite3_bind_blob(pIns->GetHandle(), 2, sList.data(), static_cast<int>(sList.size()), SQLITE_TRANSIENT);
        if (!pIns->ExecSl()) {
            sError = "cannot write table FtsFileWords: " + db.GetLastErrorText();
            return false;
        }
        ++nFiles;
        return true;
    };
    while (!heads.empty()) {
        const auto [nRowFid, nWordID, nCursor] = heads.top();
        heads.pop();
        if (nRowFid != nFid && !writeList()) {
            return false;
        }
        nFid = nRowFid;
        arrIds.push_back(nWordID);
        if (!advance(nCursor)) {
            return false;
        }
    }
    return writeList();
}

} // namespace zu

namespace zu {

bool BlockPostingTables(MLiteDb& db, int& nTables, int64_t& nPostings, std::string& sError)
{
    nTables = 0;
    nPostings = 0;
    if (!db.Exec_NoRowCt(PostingTableSql())) {
        sError = "cannot create table FtsPosting: " + db.GetLastErrorText();
        return false;
    }
    std::vector<int> arrParts;
    {
        MLiteStmtPtr p(
            db.StmtGet_SingleUse("SELECT name FROM sqlite_master WHERE type='table' AND name GLOB 'fwc[0-9]*'"));
        if (!p) {
            sError = "cannot read the schema: " + db.GetLastErrorText();
            return false;
        }
        while (p->Step_Row()) {
            const std::string sName = p->GetColumn_Text(0);
            const int nPart = std::atoi(sName.c_str() + 3);
            if (sName == "fwc" + std::to_string(nPart) && nPart >= 0 && nPart < kPartitionCount) {
                arrParts.push_back(nPart);
            }
        }
    }
    std::sort(arrParts.begin(), arrParts.end());
    CPostingStore store(db.GetHandle());
    std::vector<PostingEntry> arrWord;
    for (const int nPart : arrParts) {
        int64_t nWord = -1;
        auto writeWord = [&] {
            if (arrWord.empty()) {
                return true;
            }
            nPostings += static_cast<int64_t>(arrWord.size());
            const bool bOk = store.WriteNew(nWord, arrWord.data(), arrWord.size());
            arrWord.clear();
            return bOk || (sError = "cannot write postings: " + store.Error(), false);
        };
        {
            // The real table (it hides the virtual one of the same name), in key order.
            MLiteStmtPtr p(db.StmtGet_SingleUse(
                fmt::format("SELECT WordID,Fid,UseCt FROM main.fwc{} ORDER BY WordID,Fid", nPart)));
            if (!p) {
                sError = fmt::format("cannot read table fwc{}: {}", nPart, db.GetLastErrorText());
                return false;
            }
            while (p->Step_Row()) {
                const int64_t nRowWord = p->GetColumn_Int64(0);
                const PostingEntry e{p->GetColumn_Int64(1), p->GetColumn_Int64(2)};
                if (nRowWord != nWord && !writeWord()) {
                    return false;
                }
                if (nRowWord == nWord && !arrWord.empty() && arrWord.back().nFid == e.nFid) {
                    continue; // a table without its key (never made so) could hold a posting twice
                }
                nWord = nRowWord;
                arrWord.push_back(e);
            }
            if (p->HasError()) {
                sError = fmt::format("cannot read table fwc{}: {}", nPart, db.GetLastErrorText());
                return false;
            }
        }
        if (!writeWord()) {
            return false;
        }
        if (!db.Exec_NoRowCt(fmt::format("DROP TABLE main.fwc{}", nPart))) {
            sError = fmt::format("cannot drop table fwc{}: {}", nPart, db.GetLastErrorText());
            return false;
        }
        ++nTables;
    }
    return true;
}

} // namespace zu

namespace zu {

bool KeyPostingsByWord(MLiteDb& db, int64_t& nBlocks, std::string& sError)
{
    nBlocks = -1;
    sqlite3* pDb = db.GetHandle();
    auto has = [pDb](const char* pszTable, const char* pszColumn) {
        return sqlite3_table_column_metadata(pDb, "main", pszTable, pszColumn, nullptr, nullptr, nullptr, nullptr,
                                             nullptr) == SQLITE_OK;
    };
    if (has("FtsWordPart", nullptr)) {
        // Ids of words without postings are there only: the sequence goes past them first, so that none is
        // handed out again.
        if (!db.Exec_NoRowCt("INSERT OR IGNORE INTO MaxID(TableName,IdValue) VALUES('uri',0);"
                             "UPDATE MaxID SET IdValue=MAX(IdValue,IFNULL((SELECT MAX(WordID) FROM FtsWordPart),0),"
                             "IFNULL((SELECT MAX(FileID) FROM Uri),0)) WHERE TableName='uri'")) {
            sError = "cannot keep the id sequence: " + db.GetLastErrorText();
            return false;
        }
    }
    if (has("FtsPosting", "Part")) {
        // Through a temporary copy, as the sound keys were: the old table's pages are free again before the
        // new one is written, so the file does not grow by a second copy. The blocks stay as they are.
        const std::string sSql = std::string("CREATE TEMP TABLE ZuBlocksCopy AS SELECT WordID,FidFirst,Data FROM "
                                             "main.FtsPosting;\nDROP TABLE main.FtsPosting;\n") +
                                 PostingTableSql() +
                                 "INSERT INTO main.FtsPosting(WordID,FidFirst,Data) SELECT WordID,FidFirst,Data FROM "
                                 "temp.ZuBlocksCopy ORDER BY WordID,FidFirst;\n";
        if (!db.Exec_NoRowCt(sSql) || !db.QueryOneInt64("SELECT COUNT(*) FROM temp.ZuBlocksCopy", nBlocks) ||
            !db.Exec_NoRowCt("DROP TABLE temp.ZuBlocksCopy")) {
            sError = "cannot rewrite the posting blocks: " + db.GetLastErrorText();
            return false;
        }
    }
    if (!db.Exec_NoRowCt("DROP TABLE IF EXISTS main.FtsWordPart")) {
        sError = "cannot drop table FtsWordPart: " + db.GetLastErrorText();
        return false;
    }
    return true;
}

} // namespace zu
