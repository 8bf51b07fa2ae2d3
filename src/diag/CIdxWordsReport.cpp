// What the index knows about one file, for the examine-file-index dialog.
#include "diag/CIdxWordsReport.h"

#include "base/db/CResetCache.h"
#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIndexer.h"
#include "base/index/CFullTextIo.h"
#include "base/index/CFullTextTypes.h"
#include "base/util/ZuStrings.h"

#include <fmt/printf.h>

#include <algorithm>
#include <unordered_map>

// Collects what the index holds about one file and turns it into rows and header text.
// LoadFileInfo comes first, because it sets the file id, the tag flags and the descriptions that
// FillWordList adds to the words. HeaderText then only formats the members, so its totals are
// right once the rows are filled. ClearQueryPlans needs nothing but the connection.
CIdxWordsReport::CIdxWordsReport(MLiteDb* pDb, CLogMgr* pLog, int nShowSearchDiag)
    : m_pDb(pDb), m_pLog(pLog), m_nShowSearchDiag(nShowSearchDiag)
{
}

// Clears the names, flags and descriptions before any check, so a failed load does not show those
// of the file loaded before.
bool CIdxWordsReport::LoadFileInfo(int64_t nFileID)
{
    m_nFileID = nFileID;
    m_sPath.clear();
    m_sFileName.clear();
    m_sIndexer.clear();
    m_nFtsAppID = -1;
    m_nEncoding = 0;
    m_bTagNoData = m_bTagNoOpen = m_bTagTooBig = m_bTagPathTooLong = false;
    for (std::string& s : m_arrDesc) {
        s.clear();
    }
    if (m_pDb == nullptr || !m_pDb->IsOpen() || nFileID < 0) {
        return false;
    }
    bool bRow = false;
    // The join needs both rows: a file whose PathID has no Path row counts as not found.
    if (const MLiteStmtPtr p(m_pDb->StmtGet_SingleUse(
            "SELECT F.FileID,F.UriExtText,P.Path,FtsAppID,P.PathID, TagNoData,TagNoOpen,TagTooBig,TagPathTooLong,"
            "TagEncoding FROM Uri F,Path P WHERE P.PathID=F.PathID AND F.FileID=?1"));
        p) {
        p->Bind_Int64(1, nFileID);
        if (p->Step_Row()) {
            bRow = true;
            // Column numbers count from 0 in the order of the SELECT list, so a change there must
            // be repeated here. Column 0, the FileID, is already known.
            m_sFileName = p->GetColumn_Text(1);
            m_sPath = p->GetColumn_Text(2);
            m_nFtsAppID = p->GetColumn_Int(3);
            m_nPathID = p->GetColumn_Int64(4);
            m_bTagNoData = p->GetColumn_Int(5) != 0;
            m_bTagNoOpen = p->GetColumn_Int(6) != 0;
            m_bTagTooBig = p->GetColumn_Int(7) != 0;
            m_bTagPathTooLong = p->GetColumn_Int(8) != 0;
            m_nEncoding = p->GetColumn_Int(9);
        }
    }
    if (bRow) {
        // Only 0 to 5 are passed on as encodings; a stored 7 is described as 0, while m_nEncoding
        // keeps the 7.
        const int nEnc = m_nEncoding < 0 || m_nEncoding > 5 ? 0 : m_nEncoding;
        CFullTextTypes::GetTypeDesc(m_arrDesc[0], m_arrDesc[1], m_arrDesc[2], m_nFtsAppID, nEnc, false);
        m_sIndexer = "Indexer: ";
        m_sIndexer += m_arrDesc[0];
        // Empty parts are left out with their comma: "A", "" and "B" give "Indexer: A, B".
        for (int i = 1; i < 3; ++i) {
            if (!m_arrDesc[i].empty()) {
                m_sIndexer.append(", ").append(m_arrDesc[i]);
            }
        }
    }
    return bRow;
}

void CIdxWordsReport::FillWordList()
{
    m_arrRows.clear();
    if (m_pDb == nullptr || !m_pDb->IsOpen()) {
        return;
    }
    CFullTextIo io;
    io.Init4(CFullTextIo::kAllocQuery, m_pDb, m_pLog);
    CFullTextIndexer indexer;
    indexer.SetAppMode(1);
    indexer.Init(m_pDb, m_pLog, &io);
    std::unordered_map<std::string, CFullTextIndexer::CachedWord> mapWords;
    indexer.CacheWordsForFile(m_nFileID, mapWords, io);
    // The 7 covers the most rows that can follow the words: four tags and three descriptions.
    m_arrRows.reserve(mapWords.size() + 7);
    for (const auto& [sWord, w] : mapWords) {
        m_arrRows.push_back({w.nWordID, w.nWeight, sWord});
    }
    const std::pair<bool, const char*> arrTags[] = {{m_bTagNoData, "#NoData"},
                                                    {m_bTagNoOpen, "#NoOpen"},
                                                    {m_bTagTooBig, "#TooBig"},
                                                    {m_bTagPathTooLong, "#PathTooLong"}};
    // Tag and description rows have no word id but a weight of 1, so they count in both totals of
    // the header.
    for (const auto& [bSet, pszTag] : arrTags) {
        if (bSet) {
            m_arrRows.push_back({0, 1, pszTag});
        }
    }
    for (const std::string& sDesc : m_arrDesc) {
        if (!sDesc.empty()) {
            m_arrRows.push_back({0, 1, sDesc});
        }
    }
    // The map has no order of its own, so the list needs this sort. It compares bytes: "#" tags
    // come before digits and letters, and capitals before small letters. Equal texts keep their
    // order, a word ahead of a description.
    std::stable_sort(m_arrRows.begin(), m_arrRows.end(), [](const Row& a, const Row& b) { return a.sWord < b.sWord; });
}

std::string CIdxWordsReport::HeaderText() const
{
    // fmt's sprintf goes by the argument's real type, so %d prints the 64-bit ids in full.
    const std::string sIds =
        m_nShowSearchDiag != 0 ? fmt::sprintf("%sFileID: %d, PathID: %d", "", m_nFileID, m_nPathID) : std::string();
    // Sums every row: two words of weight 3 and one tag give Count 3 and Weight 7.
    int64_t nWeight = 0;
    for (const Row& r : m_arrRows) {
        nWeight += r.nWeight;
    }
    const std::string sCount =
        fmt::sprintf("Count: %s | Weight: %s", zu::GroupThousands(static_cast<int64_t>(m_arrRows.size())),
                     zu::GroupThousands(nWeight));
    return fmt::sprintf("%s\r\n%s\r\n%s\r\n%s", sIds, fmt::sprintf("%s%s", m_sPath, m_sFileName), m_sIndexer, sCount);
}

bool CIdxWordsReport::ClearQueryPlans()
{
    return m_pDb != nullptr && CResetCache::GlobalCache_QueryPlans(m_pDb, false);
}
