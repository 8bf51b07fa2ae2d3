// The word lists of the indexed files: their coding, the deletion of a file's postings through its list,
// and the lists of an index written before them.
#include "base/index/ZuFileWords.h"

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/text/ZuText.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <queue>
#include <tuple>

namespace zu {

namespace {

std::string IdList(const std::vector<int64_t>& arrIds)
{
    std::string s;
    for (int64_t n : arrIds) {
        s += (s.empty() ? "" : ",") + std::to_string(n);
    }
    return s;
}

std::string_view BlobColumn(MLiteStmt& stmt, int nCol)
{
    sqlite3_stmt* p = stmt.GetHandle();
    const void* pData = sqlite3_column_blob(p, nCol);
    const int nBytes = sqlite3_column_bytes(p, nCol);
    return pData == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(pData), nBytes);
}

// The postings of files whose list is damaged or names a word without a partition: found by scanning
// every partition (slow, but nothing of the file stays behind).
bool DeleteByScan(MLiteDb& db, const std::vector<int64_t>& arrFids, std::string& sError)
{
    const std::string sIn = IdList(arrFids);
    for (int n = 0; n < kPartitionCount; ++n) {
        if (db.Exec(fmt::format("DELETE FROM fwc{} WHERE Fid IN({})", n, sIn)) < 0) {
            sError = "cannot delete postings: " + db.GetLastErrorText();
            return false;
        }
    }
    return true;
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
        uint64_t nGap = static_cast<uint64_t>(nId - nLast);
        nLast = nId;
        while (nGap >= 0x80) {
            s += static_cast<char>((nGap & 0x7F) | 0x80);
            nGap >>= 7;
        }
        s += static_cast<char>(nGap);
    }
    return s;
}

bool UnpackWordIds(std::string_view sList, std::vector<int64_t>& arrIds)
{
    uint64_t nLast = 0;
    std::size_t i = 0;
    while (i < sList.size()) {
        uint64_t nGap = 0;
        int nShift = 0;
        bool bEnd = false;
        while (i < sList.size()) {
            const auto c = static_cast<unsigned char>(sList[i++]);
            if (nShift > 56) {
                return false;
            }
            nGap |= uint64_t(c & 0x7F) << nShift;
            nShift += 7;
            if ((c & 0x80) == 0) {
                bEnd = true;
                break;
            }
        }
        if (!bEnd || nGap == 0 || nLast + nGap > uint64_t(INT64_MAX)) {
            return false;
        }
        nLast += nGap;
        arrIds.push_back(static_cast<int64_t>(nLast));
    }
    return true;
}

bool DeleteFilePostings(MLiteDb& db, const std::vector<int64_t>& arrFids, std::string& sError)
{
    if (arrFids.empty()) {
        return true;
    }
    const std::string sIn = IdList(arrFids);
    struct Row
    {
        int nPart;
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
            if (!UnpackWordIds(BlobColumn(*pLists, 1), arrIds)) {
                arrScan.push_back(nFid);
                continue;
            }
            for (int64_t nWordID : arrIds) {
                arrRows.push_back({-1, nWordID, nFid});
            }
        }
        if (pLists->HasError()) {
            sError = "cannot read the files' word lists: " + db.GetLastErrorText();
            return false;
        }
    }
    // Each word's partition, looked up once a word in word order.
    std::sort(arrRows.begin(), arrRows.end(),
              [](const Row& a, const Row& b) { return std::tie(a.nWordID, a.nFid) < std::tie(b.nWordID, b.nFid); });
    {
        MLiteStmtPtr pPart(db.StmtGet("SELECT Part FROM FtsWordPart WHERE WordID=?1", true));
        if (!pPart) {
            sError = "cannot read the words' partitions: " + db.GetLastErrorText();
            return false;
        }
        int64_t nLastWord = -1;
        int nLastPart = -1;
        for (Row& r : arrRows) {
            if (r.nWordID != nLastWord) {
                nLastWord = r.nWordID;
                nLastPart = -1;
                pPart->Bind_Int64(1, r.nWordID);
                if (pPart->Step_Row()) {
                    nLastPart = pPart->GetColumn_Int(0);
                }
                const bool bFailed = pPart->HasError();
                pPart->Reset();
                if (bFailed) {
                    sError = "cannot read the words' partitions: " + db.GetLastErrorText();
                    return false;
                }
            }
            r.nPart = nLastPart >= 0 && nLastPart < kPartitionCount ? nLastPart : -1;
            if (r.nPart < 0) {
                arrScan.push_back(r.nFid);
            }
        }
    }
    std::sort(arrRows.begin(), arrRows.end(), [](const Row& a, const Row& b) {
        return std::tie(a.nPart, a.nWordID, a.nFid) < std::tie(b.nPart, b.nWordID, b.nFid);
    });
    std::size_t i = 0;
    while (i < arrRows.size() && arrRows[i].nPart < 0) {
        ++i;
    }
    while (i < arrRows.size()) {
        const int nPart = arrRows[i].nPart;
        MLiteStmtPtr pDel(db.StmtGet(fmt::format("DELETE FROM fwc{} WHERE WordID=?1 AND Fid=?2", nPart), true));
        if (!pDel) {
            sError = "cannot delete postings: " + db.GetLastErrorText();
            return false;
        }
        for (; i < arrRows.size() && arrRows[i].nPart == nPart; ++i) {
            pDel->Bind_Int64(1, arrRows[i].nWordID);
            pDel->Bind_Int64(2, arrRows[i].nFid);
            if (!pDel->ExecSl()) {
                sError = "cannot delete postings: " + db.GetLastErrorText();
                return false;
            }
        }
    }
    if (!arrScan.empty()) {
        std::sort(arrScan.begin(), arrScan.end());
        arrScan.erase(std::unique(arrScan.begin(), arrScan.end()), arrScan.end());
        if (!DeleteByScan(db, arrScan, sError)) {
            return false;
        }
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
