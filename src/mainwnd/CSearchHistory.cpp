// The search history store: loading and the atomic save of "SearchHistory.dat", recording searches,
// trimming, the orderings and the adaptive ranking.
#include "mainwnd/CSearchHistory.h"

#include "base/util/ZuStrings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace {

} // namespace

// An empty folder gets no slash, so the path is then the bare file name, relative to the current
// directory. "data" gives "data/SearchHistory.dat".
void CSearchHistory::SetFolder(const std::string& sDataFolder)
{
    std::string s = sDataFolder;
    if (!s.empty() && s.back() != '/' && s.back() != '\\') {
        s += '/';
    }
    m_sFilePath = s + kFileName;
}

void CSearchHistory::Clear()
{
    m_arrItems.clear();
    m_nNextID = 1;
}

// Starts from an empty store, so every failing return leaves no items and next ID 1. m_bLoadFailed
// is set only when there was a file whose content could not be taken over; a missing file leaves
// it false.
bool CSearchHistory::Load()
{
    Clear();
    m_bLoadFailed = false;
    if (m_sFilePath.empty()) {
        return false;
    }
    // The error_code form keeps exists from throwing. Its answer tells a missing file from one
    // that is there but cannot be opened.
    std::error_code ec;
    const bool bExists = std::filesystem::exists(m_sFilePath, ec);
    std::ifstream in(m_sFilePath, std::ios::binary);
    if (!in) {
        m_bLoadFailed = bExists;
        return false;
    }
    std::string sLine;
    if (!std::getline(in, sLine)) {
        m_bLoadFailed = true;
        return false;
    }
    const std::string sVersion = zu::Trim(sLine, zu::kSpaces);
    // atoi gives 0 for text without a leading number, so a foreign first line fails the range
    // check below just as an unknown version does.
    const int nVersion = std::atoi(sVersion.c_str());
    if (nVersion < 1 || nVersion > 3) {
        m_bLoadFailed = true;
        return false;
    }
    // A version line alone is a valid empty history.
    if (!std::getline(in, sLine)) {
        return true;
    }
    // The stored number is only a lower bound: the loop lifts it past each ID it reads, so a new
    // item cannot get an ID in use. With 5 stored and an item 9 in the file, the next ID becomes
    // 10.
    m_nNextID = std::max(1, std::atoi(zu::Trim(sLine, zu::kSpaces).c_str()));
    while (std::getline(in, sLine)) {
        sLine = zu::Trim(sLine, zu::kSpaces);
        if (sLine.empty()) {
            continue;
        }
        auto pItem = std::make_unique<CSearchHistoryItem>();
        // A line that does not parse is skipped; the load goes on and still succeeds.
        if (!pItem->FromLine(sLine)) {
            continue;
        }
        if (pItem->nID >= m_nNextID) {
            m_nNextID = pItem->nID + 1;
        }
        m_arrItems.push_back(std::move(pItem));
    }
    return true;
}

std::string CSearchHistory::FileBody() const
{
    std::string sBody = "3\r\n" + std::to_string(m_nNextID) + "\r\n";
    for (const auto& pItem : m_arrItems) {
        sBody += pItem->ToLine() + "\r\n";
    }
    return sBody;
}

void CSearchHistory::SetBackgroundSave(bool bOn)
{
    if (!bOn) {
        m_pWriter.reset(); // waits (bounded) for the last write
    } else if (!m_pWriter) {
        // Reached only when there is no writer yet, so switching on twice keeps the one writer and
        // the order of its writes.
        m_pWriter = std::make_unique<CHistoryFileWriter>();
    }
}

bool CSearchHistory::WaitForSaves(std::chrono::milliseconds nMax)
{
    return !m_pWriter || m_pWriter->Wait(nMax);
}

bool CSearchHistory::Save()
{
    if (m_sFilePath.empty()) {
        return false;
    }
    if (m_pWriter) {
        // The file text is built here, on the calling thread, so the writer never reads the items
        // while they change. The backup request travels with this one write and is cleared below,
        // so the next save does not ask for it again.
        m_pWriter->Post(m_sFilePath, FileBody(), m_bLoadFailed);
        m_bLoadFailed = false; // the writer owes the copy now
        return true;
    }
    return CHistoryFileWriter::WriteAtomically(m_sFilePath, FileBody(), m_bLoadFailed);
}

// Looks for a saved search with SameCriteria first, so repeating a search adds a run instead of a
// second item.
int CSearchHistory::AddOrUpdate(const CSearchHistoryItem& item)
{
    if (item.IsEmpty()) {
        return 0;
    }
    const std::string sNow = NowStampOf();
    for (const auto& pItem : m_arrItems) {
        // The match is updated in place: it keeps its ID, its position and its own spelling, since
        // the texts compare without regard to case.
        if (pItem->SameCriteria(item)) {
            pItem->RecordUse(sNow);
            pItem->nResultCount = item.nResultCount;
            pItem->dDuration = item.dDuration;
            pItem->nResultLimit = item.nResultLimit;
            Save();
            return pItem->nID;
        }
    }
    auto pNew = std::make_unique<CSearchHistoryItem>();
    pNew->CopyFrom(item);
    pNew->nID = m_nNextID++;
    pNew->sFirstUsed = sNow;
    pNew->sLastUsed = sNow;
    pNew->RecordUse(sNow);
    // Moving the unique_ptr into the vector moves ownership, not the item, so this pointer stays
    // valid for Trim and for the returned ID.
    CSearchHistoryItem* pKeep = pNew.get();
    m_arrItems.push_back(std::move(pNew));
    // The search just recorded always stays, even when every other item is a favourite.
    Trim(pKeep);
    Save();
    return pKeep->nID;
}

void CSearchHistory::Trim(const CSearchHistoryItem* pKeep)
{
    while (static_cast<int>(m_arrItems.size()) > kMaxItems) {
        // Finds the item with the earliest last use. The stamps run from year to minute at fixed
        // width, so comparing them as text compares them in time; an empty stamp counts as
        // earliest, and on a tie the item nearer the front goes.
        auto pick = [&](bool bSkipFavorites) {
            auto itBest = m_arrItems.end();
            for (auto it = m_arrItems.begin(); it != m_arrItems.end(); ++it) {
                if (it->get() == pKeep || (bSkipFavorites && (*it)->bFavorite)) {
                    continue;
                }
                if (itBest == m_arrItems.end() || (*it)->sLastUsed < (*itBest)->sLastUsed) {
                    itBest = it;
                }
            }
            return itBest;
        };
        auto it = pick(true);
        if (it == m_arrItems.end()) {
            it = pick(false);
        }
        // Without this exit the loop would not end if pKeep were the only item left above the
        // limit.
        if (it == m_arrItems.end()) {
            return;
        }
        m_arrItems.erase(it);
    }
}

// The pointers are borrowed: they dangle once their item is removed, trimmed or cleared by a new
// load.
void CSearchHistory::GetRecent(std::vector<CSearchHistoryItem*>& arrOut) const
{
    arrOut.clear();
    for (const auto& p : m_arrItems) {
        arrOut.push_back(p.get());
    }
    std::stable_sort(arrOut.begin(), arrOut.end(), [](const CSearchHistoryItem* a, const CSearchHistoryItem* b) {
        if (a->LastUseKey() != b->LastUseKey()) {
            return a->LastUseKey() > b->LastUseKey();
        }
        return a->nID > b->nID;
    });
    // Load does not trim, so a file with more items can make the store longer than the limit.
    if (arrOut.size() > static_cast<std::size_t>(kMaxItems)) {
        arrOut.resize(kMaxItems);
    }
}

void CSearchHistory::GetOftenUsed(std::vector<CSearchHistoryItem*>& arrOut) const
{
    arrOut.clear();
    // The window runs to the minute: from 31 March 12:00 it reaches back to 1 March 12:00, unless
    // the clocks change in between.
    const std::string sCutoff = WindowStartStamp(30, fnNow());
    std::vector<std::pair<int, CSearchHistoryItem*>> arr;
    for (const auto& p : m_arrItems) {
        const int n = p->CountUsesSince(sCutoff);
        if (n > 0) {
            arr.emplace_back(n, p.get());
        }
    }
    std::stable_sort(arr.begin(), arr.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first > b.first;
        }
        if (a.second->sLastUsed != b.second->sLastUsed) {
            return a.second->sLastUsed > b.second->sLastUsed;
        }
        return a.second->nID > b.second->nID;
    });
    // The cut comes after sorting, so the items with the fewest runs are the ones dropped.
    for (const auto& e : arr) {
        if (arrOut.size() >= static_cast<std::size_t>(kMaxItems)) {
            break;
        }
        arrOut.push_back(e.second);
    }
}

CSearchHistoryItem* CSearchHistory::Find(int nID) const
{
    for (const auto& p : m_arrItems) {
        if (p->nID == nID) {
            return p.get();
        }
    }
    return nullptr;
}

bool CSearchHistory::Remove(int nID)
{
    for (auto it = m_arrItems.begin(); it != m_arrItems.end(); ++it) {
        if ((*it)->nID == nID) {
            // Erasing the unique_ptr deletes the item, so a pointer to it from Find or the lists
            // must not be used afterwards.
            m_arrItems.erase(it);
            return true;
        }
    }
    return false;
}

// Zero-padded fields from the largest unit to the smallest let the rest of the code order stamps
// by plain string comparison; keep that property if the format changes.
std::string CSearchHistory::FormatStamp(std::time_t t)
{
    std::tm tmLocal{};
    localtime_r(&t, &tmLocal);
    char sz[32];
    std::strftime(sz, sizeof sz, "%Y-%m-%d %H:%M", &tmLocal);
    return sz;
}

// The empty result is a signal to CountUsesSince, which then counts runs of any age.
std::string CSearchHistory::WindowStartStamp(int nDays, std::time_t tNow)
{
    if (nDays <= 0) {
        return "";
    }
    return FormatStamp(tNow - static_cast<std::time_t>(nDays) * 86400);
}

// Two passes: the first finds the highest run count, which scales the frequency of each item in
// the second. The second scores each item and inserts it into a list kept in order.
void CSearchHistoryRanker::GetAdaptive(const CSearchHistory* pStore, const std::string& sTyped,
                                       std::vector<Entry>& arrOut) const
{
    arrOut.clear();
    if (!pStore) {
        return;
    }
    std::vector<std::string> arrTokens;
    zu::TokenizeHistoryText(sTyped, arrTokens);
    const bool bText = !arrTokens.empty();
    const std::time_t tNow = pStore->fnNow();
    const std::string sCutoff = CSearchHistory::WindowStartStamp(m_nWindowDays, tNow);
    auto uses = [&sCutoff](const CSearchHistoryItem& item) {
        const int u = item.CountUsesSince(sCutoff);
        // An item without a run in the window falls back to its total count: no recent run but 12
        // in all counts as 12.
        return u < 1 ? item.nUseCount : u;
    };
    // Starting at 1 keeps the division below from dividing by zero.
    int nTop = 1;
    for (const auto& p : pStore->Items()) {
        nTop = std::max(nTop, uses(*p));
    }
    for (const auto& p : pStore->Items()) {
        if (p->IsEmpty()) {
            continue;
        }
        Entry e;
        e.pItem = p.get();
        e.dMatch = bText ? p->MatchQuality(arrTokens) : 1.0;
        // With typed text, an item that misses one of the words is left out, however recent or
        // frequent it is.
        if (bText && e.dMatch <= 0) {
            continue;
        }
        e.dRecency = p->RecencyScore(static_cast<long long>(tNow));
        const int u = uses(*p);
        e.dFrequency = u < 1 ? 0.0 : static_cast<double>(std::min(u, nTop)) / nTop;
        // Example with text: match 0.86, recency 0.5 and 3 of at most 6 runs give 0.09 + 0.602 +
        // 0.06 = 0.752. Without text the same item gets 0.275 + 0.225 = 0.5.
        e.dScore = bText ? (e.dRecency * 0.18 + e.dMatch * 0.70) + e.dFrequency * 0.12
                         : e.dRecency * 0.55 + e.dFrequency * 0.45;
        auto beats = [&e](const Entry& o) {
            if (e.dScore != o.dScore) {
                return e.dScore > o.dScore;
            }
            const std::string& a = e.pItem->LastUseKey();
            const std::string& b = o.pItem->LastUseKey();
            return a > b || (a == b && e.pItem->nID > o.pItem->nID);
        };
        // Inserts before the first entry that e beats, or at the end, so the list stays sorted.
        // The eleventh entry is dropped at once.
        auto it = std::find_if(arrOut.begin(), arrOut.end(), beats);
        arrOut.insert(it, e);
        if (arrOut.size() > 10) {
            arrOut.pop_back();
        }
    }
}
