// The rows of a search result: loading a search statement, the ranking, column texts and sorting.
#include "query/CResultRows.h"

#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIndexer.h"
#include "base/text/ZuText.h"
#include "platform/ZuTime.h"

#include <fmt/printf.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <unordered_map>

std::string CResultRows::FileExt(const std::string& sName)
{
    // The indexer's rule (CFullTextIndexer::GetFileExt), with a short way for the common ASCII names.
    const std::size_t nDot = sName.rfind('.');
    if (nDot == std::string::npos || nDot == 0 || nDot + 1 >= sName.size() || sName.size() - nDot > 17) {
        return CFullTextIndexer::GetFileExt(sName);
    }
    std::string sExt(sName, nDot);
    for (char& ch : sExt) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 || b == ' ' || b == '\t' || b == '\r' || b == '\n') {
            return CFullTextIndexer::GetFileExt(sName);
        }
        if (b >= 'A' && b <= 'Z') {
            ch = static_cast<char>(b - 'A' + 'a');
        }
    }
    return sExt;
}

std::string CResultRows::FormatFileTime(int64_t nTicks)
{
    if (nTicks == 0) {
        return {};
    }
    // 100-ns ticks since 1601-01-01 to seconds since 1970-01-01.
    const int64_t nUnix = nTicks / 10000000 - 11644473600LL;
    return zu::LocalTimeText("%Y-%m-%d %H:%M", static_cast<std::time_t>(nUnix));
}

void CResultRows::ReadRow(MLiteStmt& stmt, bool bWithScore, CResultRow& row)
{
    row.nFileID = stmt.GetColumn_Int64(0);
    row.nModGen = stmt.GetColumn_Int(1);
    row.sName = stmt.GetColumn_Text(2);
    row.sExt = FileExt(row.sName);
    row.nPathID = stmt.GetColumn_Int(3);
    row.nSizeBytes = stmt.GetColumn_Int64(4);
    row.nModN = stmt.GetColumn_Int64(5);
    row.nCreN = stmt.GetColumn_Int64(6);
    row.nIndN = stmt.GetColumn_Int64(7);
    row.nIdxWordsSumCt = stmt.GetColumn_Int64(8);
    row.nIdxDurMs = stmt.GetColumn_Int64(9);
    row.nIdxWordsDistinct = stmt.GetColumn_Int64(10);
    row.bHasScore = bWithScore;
    row.nScore = bWithScore ? stmt.GetColumn_Int64(11) : 0;
}

// What one load keeps between its rows: the filters, the folder of each PathID met, the last extension
// count found.
struct CResultRows::CLoadState
{
    int nRankMode = 0;
    bool bSimpleLayout = false;
    CMapStrToInt* pExtRowCounts = nullptr;
    const CMapIntToInt* pRowMap = nullptr;
    const std::string* psExt = nullptr;
    std::string sWantedExt;
    CMapIntToStr* pPaths = nullptr;
    MLiteDb* pDb = nullptr;
    std::unordered_map<int, std::shared_ptr<const std::string>> mapFolders; // PathID -> folder, per load
    int* pLastExtCount = nullptr; // the count of sLastExt in pExtRowCounts (node-based: stays valid)
    std::string sLastExt;
};

void CResultRows::_BeginLoad(CLoadState& state, bool bWithScore, std::size_t nRowsHint)
{
    m_arrRows.clear();
    m_arrOrder.clear();
    ++m_nGeneration;
    nRankState = state.nRankMode;
    bSimpleLayout = state.bSimpleLayout;
    bUpdated = false;
    bNormalize = false;
    bHasScore = bWithScore;
    state.sWantedExt = state.psExt ? zu::LowerText(*state.psExt) : std::string();
    m_arrRows.reserve(std::max(nRowsHint, static_cast<std::size_t>(std::max(0, nMaxRows)) + 1));
}

bool CResultRows::_AcceptRow(CLoadState& state, CResultRow& row)
{
    if (state.pRowMap && state.pRowMap->count(static_cast<int>(row.nFileID))) {
        return false;
    }
    if (state.psExt && row.sExt != state.sWantedExt) {
        return false;
    }
    auto itFolder = state.mapFolders.find(row.nPathID);
    if (itFolder == state.mapFolders.end()) {
        CMapIntToStr& mapPaths = *state.pPaths;
        auto it = mapPaths.find(row.nPathID);
        if (it == mapPaths.end() && state.pDb) {
            // A folder indexed after the path map was loaded: read it, so that its files keep their path.
            MLiteStmtPtr pPath = state.pDb->StmtGetPtr("SELECT Path FROM Path WHERE PathID=?1");
            if (pPath && pPath->Bind_Int(1, row.nPathID) && pPath->Step_Row()) {
                it = mapPaths.emplace(row.nPathID, pPath->GetColumn_Text(0)).first;
            }
        }
        itFolder =
            state.mapFolders
                .emplace(row.nPathID, it != mapPaths.end() ? std::make_shared<const std::string>(it->second) : nullptr)
                .first;
    }
    row.pFolder = itFolder->second;
    if (state.pExtRowCounts) {
        // Rows of one folder mostly share their extension: the last count found is tried first.
        if (!state.pLastExtCount || state.sLastExt != row.sExt) {
            state.pLastExtCount = &(*state.pExtRowCounts)[row.sExt];
            state.sLastExt = row.sExt;
        }
        ++*state.pLastExtCount;
    }
    return true;
}

void CResultRows::_FinishLoad()
{
    m_arrOrder.resize(m_arrRows.size());
    for (std::size_t i = 0; i < m_arrOrder.size(); ++i) {
        m_arrOrder[i] = static_cast<uint32_t>(i);
    }
    Rank();
}

bool CResultRows::LoadAdoRecord_ZuFinderResults2(int nRankMode, bool bSimpleLayoutIn, CMapStrToInt* pExtRowCounts,
                                                 const CMapIntToInt* pRowMap, const std::string* psExt,
                                                 CMapIntToStr& mapPaths, MLiteDb* pDb, MLiteStmt* pStmt,
                                                 bool& bLoaderFlag, bool bReload)
{
    (void)bReload; // a reload steps the statement from its start like a first load
    CLoadState state;
    state.nRankMode = nRankMode;
    state.bSimpleLayout = bSimpleLayoutIn;
    state.pExtRowCounts = pExtRowCounts;
    state.pRowMap = pRowMap;
    state.psExt = psExt;
    state.pPaths = &mapPaths;
    state.pDb = pDb;
    if (!pStmt) {
        _BeginLoad(state, false, 0);
        bHasScore = false;
        return false;
    }
    pStmt->Reset();
    const bool bWithScore = pStmt->GetColumnCount() >= 12;
    _BeginLoad(state, bWithScore, 0);
    bLoaderFlag = !bWithScore;

    // The connection's lock is held over the whole loop: every step and column read takes it again, and
    // taken by its holder it costs no atomic operation (thousands of rows, a dozen columns each).
    struct CConnectionHold
    {
        sqlite3_mutex* pMutex;
        explicit CConnectionHold(sqlite3_stmt* p) : pMutex(p ? sqlite3_db_mutex(sqlite3_db_handle(p)) : nullptr)
        {
            sqlite3_mutex_enter(pMutex);
        }
        ~CConnectionHold() { sqlite3_mutex_leave(pMutex); }
        CConnectionHold(const CConnectionHold&) = delete;
        CConnectionHold& operator=(const CConnectionHold&) = delete;
    } hold(pStmt->GetHandle());
    while (pStmt->Step_Row()) {
        // Filled in place; a row that the filters leave out is taken back.
        CResultRow& row = m_arrRows.emplace_back();
        ReadRow(*pStmt, bWithScore, row);
        if (!_AcceptRow(state, row)) {
            m_arrRows.pop_back();
        }
    }
    const bool bFailed = pStmt->HasError();
    pStmt->Reset();
    _FinishLoad();
    return !bFailed;
}

void CResultRows::LoadReadRows(int nRankMode, bool bSimpleLayoutIn, CMapStrToInt* pExtRowCounts,
                               const CMapIntToInt* pRowMap, CMapIntToStr& mapPaths, MLiteDb* pDb, bool bWithScore,
                               std::vector<std::vector<CResultRow>>& arrParts)
{
    CLoadState state;
    state.nRankMode = nRankMode;
    state.bSimpleLayout = bSimpleLayoutIn;
    state.pExtRowCounts = pExtRowCounts;
    state.pRowMap = pRowMap;
    state.pPaths = &mapPaths;
    state.pDb = pDb;
    std::size_t nRows = 0;
    for (const auto& arrPart : arrParts) {
        nRows += arrPart.size();
    }
    _BeginLoad(state, bWithScore, nRows);
    for (auto& arrPart : arrParts) {
        for (CResultRow& row : arrPart) {
            if (_AcceptRow(state, row)) {
                m_arrRows.push_back(std::move(row));
            }
        }
        arrPart.clear();
    }
    _FinishLoad();
}

void CResultRows::Rank()
{
    ++m_nGeneration;
    m_nSortCol = bHasScore ? kColScore : kColRankPos;
    m_bSortAscending = !bHasScore;
    if (m_arrOrder.empty()) {
        return;
    }
    // The rows are sorted through small keys into the order array; the rows themselves stay in place.
    // A key of 32 bytes: the rank figure and the score packed in one number (each fits in 32 bits: the
    // relevance at one decimal is at most 1000, a score is clamped), then the time, then the name's first
    // eight bytes as one big-endian number, then the row. Files of one package often share their time, so
    // the name decides many comparisons: its leading bytes in the key spare most of them the row's string.
    struct Key
    {
        uint64_t nHigh; // primary figure << 32 | score
        int64_t nModN;
        uint64_t nNameHead;
        uint32_t nIndex;
    };
    // Ordered byte-wise as std::string::compare orders the names (a shorter name padded with zero bytes);
    // equal heads fall back to the whole names.
    auto fnNameHead = [](const std::string& s) {
        uint64_t n = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            n = n << 8 | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0U);
        }
        return n;
    };
    std::vector<Key> arrKeys;
    arrKeys.reserve(m_arrOrder.size());
    if (bHasScore && nRankState != kRankCount) {
        int64_t nMaxScore = 0;
        double dMaxDensity = 0;
        int64_t nMinMod = m_arrRows[m_arrOrder.front()].nModN;
        int64_t nMaxMod = nMinMod;
        int nMaxGen = 0;
        auto fnDensity = [](const CResultRow& r) {
            return static_cast<double>(r.nScore) / static_cast<double>(std::max<int64_t>(1, r.nIdxWordsSumCt));
        };
        for (uint32_t nIndex : m_arrOrder) {
            const CResultRow& r = m_arrRows[nIndex];
            nMaxScore = std::max(nMaxScore, r.nScore);
            dMaxDensity = std::max(dMaxDensity, fnDensity(r));
            nMinMod = std::min(nMinMod, r.nModN);
            nMaxMod = std::max(nMaxMod, r.nModN);
            nMaxGen = std::max(nMaxGen, r.nModGen);
        }
        for (uint32_t nIndex : m_arrOrder) {
            CResultRow& r = m_arrRows[nIndex];
            const double dHits = nMaxScore > 0 ? static_cast<double>(r.nScore) / static_cast<double>(nMaxScore) : 0;
            const double dDensity = dMaxDensity > 0 ? fnDensity(r) / dMaxDensity : 0;
            const double dModified =
                nMaxMod > nMinMod ? static_cast<double>(r.nModN - nMinMod) / static_cast<double>(nMaxMod - nMinMod)
                                  : 1.0;
            const double dFrequency = nMaxGen > 0 ? static_cast<double>(r.nModGen) / nMaxGen : 0;
            r.dRelevance = 100.0 * (0.50 * dHits + 0.25 * dDensity + 0.15 * dModified + 0.10 * dFrequency);
        }
    }
    auto fnClamp = [](int64_t n) { return static_cast<uint64_t>(std::clamp<int64_t>(n, 0, 0xFFFFFFFFLL)); };
    for (uint32_t nIndex : m_arrOrder) {
        const CResultRow& r = m_arrRows[nIndex];
        uint64_t nHigh = 0;
        if (bHasScore) {
            // Compared at the shown precision, so that rows that show the same figure tie.
            const int64_t nPrimary =
                nRankState == kRankCount ? r.nScore : static_cast<int64_t>(r.dRelevance * 10.0 + 0.5);
            nHigh = fnClamp(nPrimary) << 32 | fnClamp(r.nScore);
        }
        arrKeys.push_back({nHigh, r.nModN, fnNameHead(r.sName), nIndex});
    }
    const std::vector<CResultRow>& arrRows = m_arrRows;
    std::sort(arrKeys.begin(), arrKeys.end(), [&arrRows](const Key& a, const Key& b) {
        if (a.nHigh != b.nHigh) {
            return a.nHigh > b.nHigh;
        }
        if (a.nModN != b.nModN) {
            return a.nModN > b.nModN;
        }
        if (a.nNameHead != b.nNameHead) {
            return a.nNameHead < b.nNameHead;
        }
        const CResultRow& ra = arrRows[a.nIndex];
        const CResultRow& rb = arrRows[b.nIndex];
        const int nName = ra.sName.compare(rb.sName);
        if (nName != 0) {
            return nName < 0;
        }
        if (ra.nFileID != rb.nFileID) {
            return ra.nFileID < rb.nFileID;
        }
        return a.nIndex < b.nIndex;
    });
    for (std::size_t i = 0; i < arrKeys.size(); ++i) {
        m_arrOrder[i] = arrKeys[i].nIndex;
        m_arrRows[arrKeys[i].nIndex].nRankPos = static_cast<int>(i);
    }
}

void CResultRows::DeleteAllItems()
{
    m_arrRows.clear();
    m_arrOrder.clear();
    ++m_nGeneration;
}

void CResultRows::DeleteItem(int nRow)
{
    if (nRow < 0 || nRow >= GetItemCount()) {
        return;
    }
    m_arrOrder.erase(m_arrOrder.begin() + nRow);
    ++m_nGeneration;
}

std::vector<int64_t> CResultRows::FileIDs() const
{
    std::vector<int64_t> arr;
    arr.reserve(m_arrOrder.size());
    for (uint32_t nIndex : m_arrOrder) {
        arr.push_back(m_arrRows[nIndex].nFileID);
    }
    return arr;
}

std::vector<CResultRow> CResultRows::Rows() const
{
    std::vector<CResultRow> arr;
    arr.reserve(m_arrOrder.size());
    for (uint32_t nIndex : m_arrOrder) {
        arr.push_back(m_arrRows[nIndex]);
    }
    return arr;
}

std::string CResultRows::FullPath(int nRow) const
{
    if (nRow < 0 || nRow >= GetItemCount()) {
        return {};
    }
    const CResultRow& r = Row(nRow);
    std::string sPath = r.Folder();
    if (!sPath.empty() && sPath.back() != '/') {
        sPath += '/';
    }
    return sPath + r.sName;
}

std::string CResultRows::GetItemText(int nRow, int nCol) const
{
    if (nRow < 0 || nRow >= GetItemCount()) {
        return {};
    }
    const CResultRow& r = Row(nRow);
    switch (nCol) {
    case kColName:
        return r.sName;
    case kColExt:
        return r.sExt;
    case kColType:
        return {};
    case kColScore:
        if (!r.bHasScore) {
            return {};
        }
        return nRankState == kRankCount ? fmt::sprintf("%d", r.nScore) : fmt::sprintf("%.1f", r.dRelevance);
    case kColFolder:
        return r.Folder();
    case kColSize:
        return std::to_string(r.nSizeBytes);
    case kColModified:
        return FormatFileTime(r.nModN);
    case kColCreated:
        return FormatFileTime(r.nCreN);
    case kColRankPos:
        return fmt::sprintf("%07d", r.nRankPos);
    case kColIndexed:
        return FormatFileTime(r.nIndN);
    case kColWords:
        return std::to_string(r.nIdxWordsSumCt);
    case kColIdxDur:
        return std::to_string(r.nIdxDurMs);
    case kColDistinct:
        return std::to_string(r.nIdxWordsDistinct);
    case kColVersion:
        return r.sVersion;
    default:
        return {};
    }
}

void CResultRows::SortColumn(int nCol, bool bAscending)
{
    auto fnKeyLess = [nCol](const CResultRow& a, const CResultRow& b) -> int {
        // -1 a first, 1 b first, 0 equal (ascending order).
        auto fnCmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
        switch (nCol) {
        case kColName:
            return fnCmp(a.sName, b.sName);
        case kColExt:
            return fnCmp(a.sExt, b.sExt);
        case kColScore:
            // Ascending rank is the worst first.
            return fnCmp(b.nRankPos, a.nRankPos);
        case kColFolder:
            return fnCmp(a.Folder(), b.Folder());
        case kColSize:
            return fnCmp(a.nSizeBytes, b.nSizeBytes);
        case kColModified:
            return fnCmp(a.nModN, b.nModN);
        case kColCreated:
            return fnCmp(a.nCreN, b.nCreN);
        case kColRankPos:
            return fnCmp(a.nRankPos, b.nRankPos);
        case kColIndexed:
            return fnCmp(a.nIndN, b.nIndN);
        case kColWords:
            return fnCmp(a.nIdxWordsSumCt, b.nIdxWordsSumCt);
        case kColIdxDur:
            return fnCmp(a.nIdxDurMs, b.nIdxDurMs);
        case kColDistinct:
            return fnCmp(a.nIdxWordsDistinct, b.nIdxWordsDistinct);
        case kColVersion:
            return fnCmp(a.sVersion, b.sVersion);
        default:
            return 0;
        }
    };
    std::stable_sort(m_arrOrder.begin(), m_arrOrder.end(), [&](uint32_t nA, uint32_t nB) {
        const int n = fnKeyLess(m_arrRows[nA], m_arrRows[nB]);
        return bAscending ? n < 0 : n > 0;
    });
    m_nSortCol = nCol;
    m_bSortAscending = bAscending;
    ++m_nGeneration;
}
