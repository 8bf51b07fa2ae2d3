// The full-text indexer: extension settings, extraction through ZuExtract, word counting.
#include "base/index/CFullTextIndexer.h"

#include "base/db/MLiteDb.h"
#include "base/extract/ZuExtract.h"
#include "base/index/CFullTextIo.h"
#include "base/index/CFullTextTypes.h"
#include "base/index/ZuFileWords.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "platform/ZuTime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <fnmatch.h>
#include <unistd.h>

namespace {

// Bounds how many word occurrences Tokenize holds at once; only a single token longer than this
// makes a slice larger.
constexpr std::size_t kSliceBytes = 64 * 1024;

// All four are single ASCII bytes, which in UTF-8 never occur inside a multi-byte character, so a
// cut at one of them cannot split a character.
bool IsSliceBreak(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

} // namespace

bool CFullTextIndexer::Init(MLiteDb* pDb, CLogMgr* pLog, CFullTextIo* /*pReader*/)
{
    // A closed connection is stored as null, so the null tests in the other methods cover both
    // cases. Clearing m_bBuffered makes the next BufferFileTypes read the newly bound database
    // instead of keeping the old settings.
    m_pDb = (pDb != nullptr && pDb->IsOpen()) ? pDb : nullptr;
    m_pLog = pLog;
    m_bBuffered = false;
    return m_pDb != nullptr;
}

bool CFullTextIndexer::BufferFileTypes(bool bReload)
{
    if (m_bBuffered && !bReload) {
        return true;
    }
    m_mapExt.clear();
    m_arrWildExt.clear();
    // Set before the table is read, so a failed load counts as loaded too: the maps stay empty,
    // and the table is read again only with bReload or after another Init.
    m_bBuffered = true;
    if (m_pDb == nullptr) {
        return false;
    }
    // An index from before the customisation columns reads without them.
    int nColumns = 7;
    // The first two statements may fail on an older table, which is expected, so logging is off
    // for them. It is on again before the five-column form, whose failure is a real error.
    m_pDb->Disable_Sqlite_log(true);
    MLiteStmtPtr p(m_pDb->StmtGet_SingleUse(
        "SELECT ExtID,ExtText,FtsAppID,NoSearch,FtsMaxSizeKb,IsFtsExt,IsCustomized FROM Extension", false, false));
    if (p == nullptr) {
        nColumns = 6;
        p.reset(m_pDb->StmtGet_SingleUse("SELECT ExtID,ExtText,FtsAppID,NoSearch,FtsMaxSizeKb,IsFtsExt FROM Extension",
                                         false, false));
    }
    m_pDb->Disable_Sqlite_log(false);
    if (p == nullptr) {
        nColumns = 5;
        p.reset(m_pDb->StmtGet_SingleUse("SELECT ExtID,ExtText,FtsAppID,NoSearch,FtsMaxSizeKb FROM Extension"));
    }
    if (p == nullptr) {
        return false;
    }
    while (p->Step_Row()) {
        ExtInfo info;
        info.nExtID = p->GetColumn_Int(0);
        const std::string sExt = p->GetColumn_Text(1);
        info.nFtsAppID = p->GetColumn_Int(2);
        info.bNoSearch = p->GetColumn_Int(3) != 0;
        info.nMaxSizeKb = p->GetColumn_Int(4);
        // nColumns tells which statement was prepared, so a column that was not selected is never
        // read. Without IsFtsExt the indexer id decides, and without IsCustomized the row counts
        // as not customised.
        info.bFtsExt = nColumns >= 6 ? p->GetColumn_Int(5) != 0 : CFullTextTypes::IsTextType(info.nFtsAppID);
        info.bCustomized = nColumns >= 7 && p->GetColumn_Int(6) != 0;
        // A '[' also makes a pattern, since fnmatch reads it as a character set. Patterns keep the
        // order in which the rows arrive, and GetExtInfo takes the first that matches.
        if (sExt.find_first_of("*?[") != std::string::npos) {
            m_arrWildExt.emplace_back(sExt, info);
        } else {
            m_mapExt.emplace(sExt, info);
        }
    }
    // The loop also ends on an error, so the end of the rows has to be told apart from a failure
    // here. Rows read before an error stay in the maps.
    const bool bOk = !p->HasError();
    return bOk;
}

bool CFullTextIndexer::GetExtInfo(const std::string& sExtLower, ExtInfo& info) const
{
    info = ExtInfo();
    if (sExtLower.empty()) {
        return false;
    }
    auto it = m_mapExt.find(sExtLower);
    if (it != m_mapExt.end()) {
        info = it->second;
        return true;
    }
    for (const auto& w : m_arrWildExt) {
        // The pattern must cover the whole extension, dot included: ".log*" matches ".log" and
        // ".log1" but not ".xlog". This is reached only when no exact row exists, so an exact row
        // wins over any pattern.
        if (fnmatch(w.first.c_str(), sExtLower.c_str(), 0) == 0) {
            info = w.second;
            info.nExtID = 0; // the file's own extension gets its own row
            return true;
        }
    }
    return false;
}

// "Report.PDF" gives ".pdf" and "x.tar.gz" gives ".gz", while ".profile", "name." and "README"
// give "".
std::string CFullTextIndexer::GetFileExt(const std::string& sName)
{
    const std::size_t nDot = sName.rfind('.');
    if (nDot == std::string::npos || nDot == 0 || nDot + 1 >= sName.size()) {
        return "";
    }
    const std::string sExt = sName.substr(nDot);
    // The 17 includes the dot, which leaves 16 characters for the extension itself. A blank after
    // the last dot means ordinary text, as in "Vol. 2 notes", and not an extension.
    if (zu::CharCount(sExt) > 17 || sExt.find_first_of(" \t\r\n") != std::string::npos) {
        return "";
    }
    return zu::LowerText(sExt);
}

bool CFullTextIndexer::GetLoaderInfo(const std::string& sExtLower, ExtInfo& info) const
{
    if (GetExtInfo(sExtLower, info)) {
        // All three conditions are needed: a customised row with indexer 0 is the user's own
        // choice and stands, and a row for a known type keeps its stored settings.
        const bool bNoChoice = info.nFtsAppID == CFullTextTypes::kNone && !info.bCustomized &&
                               CFullTextTypes::FindKnownType(sExtLower) == nullptr;
        if (!bNoChoice) {
            return false;
        }
    } else if (const auto* pKnown = CFullTextTypes::FindKnownType(sExtLower)) {
        // No row matched, so the built-in type supplies the settings and nExtID stays 0. False is
        // returned because the content filter was not needed.
        info.nFtsAppID = pKnown->nFtsAppID;
        info.nMaxSizeKb = pKnown->nMaxSizeKb;
        info.bFtsExt = CFullTextTypes::IsTextType(pKnown->nFtsAppID);
        return false;
    }
    // Reached both without any row and with a row that holds no choice. In the second case nExtID
    // and bNoSearch still come from the row, since only these three fields are overwritten.
    info.nFtsAppID = CFullTextTypes::kIFilter;
    info.bFtsExt = true;
    info.nMaxSizeKb = 0;
    return true;
}

int CFullTextIndexer::GetExt_DetermineLoader(const std::string& sName, std::string& sExt) const
{
    sExt = GetFileExt(sName);
    ExtInfo info;
    GetLoaderInfo(sExt, info);
    return info.nFtsAppID;
}

std::function<int(const std::string&)> CFullTextIndexer::LoaderOfName() const
{
    return [this](const std::string& sName) {
        std::string sExt;
        return GetExt_DetermineLoader(sName, sExt);
    };
}

// nFtsAppID is filled in either case; the result only says whether the name has an extension.
bool CFullTextIndexer::GetFtsAppId(const std::string& sName, std::string& sExt, int& nFtsAppID) const
{
    nFtsAppID = GetExt_DetermineLoader(sName, sExt);
    return !sExt.empty();
}

int64_t CFullTextIndexer::ContentLimitBytes(const ExtInfo& info, int nDefaultKb)
{
    if (!info.bFtsExt || !CFullTextTypes::ExtractsContent(info.nFtsAppID) || info.nMaxSizeKb < 0) {
        return 0;
    }
    // A positive size of the extension wins, then the caller's default, then 8192 KB. A size of
    // 100 gives 102400 bytes; size 0 with default 0 gives 8388608. The 64-bit type keeps the
    // multiplication from overflowing for large KB values.
    const int64_t nKb = info.nMaxSizeKb > 0 ? info.nMaxSizeKb : (nDefaultKb > 0 ? nDefaultKb : 8192);
    return nKb * 1024;
}

// Adds to mapCounts without clearing it, which lets ProcessJob merge content and name into one set
// of counts.
void CFullTextIndexer::Tokenize(std::string_view sText, WordMap& mapCounts)
{
    std::vector<zu::IndexWord> arrWords;
    std::size_t nPos = 0;
    while (nPos < sText.size()) {
        std::size_t nEnd = sText.size();
        if (nEnd - nPos > kSliceBytes) {
            // Cut at a blank or line end, which breaks words anyway, so that the slices give exactly the
            // words of the whole text; a token longer than a slice extends its slice to its end.
            nEnd = nPos + kSliceBytes;
            std::size_t nCut = nEnd;
            // sText[nCut] is in range at the start because more than a slice remains. A break at
            // nPos itself is not accepted: a slice usually starts on the break that ended the one
            // before, and cutting there again would give an empty slice and an endless loop.
            while (nCut > nPos && !IsSliceBreak(sText[nCut])) {
                --nCut;
            }
            if (nCut > nPos) {
                nEnd = nCut;
            } else {
                while (nEnd < sText.size() && !IsSliceBreak(sText[nEnd])) {
                    ++nEnd;
                }
            }
        }
        arrWords.clear();
        zu::BreakIndexWords(sText.substr(nPos, nEnd - nPos), arrWords);
        for (auto& w : arrWords) {
            // try_emplace leaves its argument alone when the key exists. The first spelling met is
            // the one kept in sCase; later spellings with the same key only raise the count.
            auto [it, bNew] = mapCounts.try_emplace(std::move(w.sKey));
            if (bNew) {
                it->second.sCase = std::move(w.sCase);
            }
            ++it->second.nCount;
        }
        nPos = nEnd;
    }
}

// The list follows the hash map's order, which is unspecified, so callers must not rely on it
// being sorted.
CIndexWordList CFullTextIndexer::ToWordList(const WordMap& mapCounts)
{
    CIndexWordList arr;
    arr.reserve(mapCounts.size());
    for (const auto& [sKey, e] : mapCounts) {
        const int nPart = zu::WordPartition(sKey);
        if (nPart < 0 || e.nCount <= 0) {
            continue;
        }
        arr.push_back({sKey, e.sCase, nPart, e.nCount});
    }
    return arr;
}

// Name and folder words are indexed even when the content is too big, not wanted or unreadable;
// only a vanished file ends without words. Workers run this concurrently, so it writes only to r,
// its own locals and the atomic counters.
void CFullTextIndexer::ProcessJob(const CIndexJob& job, CIndexResult& r)
{
    const int64_t t0 = zu::SteadyNowUs();
    const std::string sFullPath = job.FullPath();
    WordMap mapCounts;
    if (job.bTooBig) {
        r.nTagTooBig = 1;
        r.sMessage = "larger than its size limit: content not indexed";
    } else if (job.bContent) {
        // PATH_MAX includes the terminating null, so a path of exactly that length is already too
        // long.
        if (sFullPath.size() >= PATH_MAX) {
            r.nTagPathTooLong = 1;
            r.nTagNoOpen = 1;
            r.sMessage = "path too long to open";
        } else {
            zu::CExtractOptions options;
            options.nMaxBytes = job.nMaxContentBytes;
            // The expansion bound never falls below 16 MB: a limit of 8 MB still allows 16 MB of
            // decompressed text, while a limit of 32 MB allows 32 MB.
            options.nMaxExpandedBytes = std::max(job.nMaxContentBytes, kExpandedBytes);
            options.nTimeLimitMs = m_nFileTimeLimitMs;
            options.nMemLimitBytes = m_nFileMemLimitBytes;
            options.bNoFollow = job.bNoFollow;
            options.nExpectDev = job.nLinkDev;
            options.nExpectIno = job.nLinkIno;
            options.fnLoaderOfName = LoaderOfName();
            // The file's state before it is read: a kept text is paired with the state it was read from.
            CTextCache::CKey key;
            const bool bMayKeep = m_bKeepTexts && job.nFtsAppID != CFullTextTypes::kText &&
                                  job.nFtsAppID != CFullTextTypes::kXml &&
                                  CTextCache::CKey::Of(sFullPath, job.nFtsAppID, key);
            // Separate from t0, so that WorthKeeping judges the extraction time alone, without the
            // set-up and the key's file check.
            const int64_t tRead = zu::SteadyNowUs();
            zu::CExtractResult x;
            const bool bOpened = zu::ExtractText(job.nFtsAppID, sFullPath, options, x);
            const int64_t t1 = zu::SteadyNowUs();
            m_nFileLoadUs += t1 - t0;
            if (bMayKeep && bOpened &&
                CTextCache::WorthKeeping(job.nFtsAppID, t1 - tRead, x.sText, x.bPartial, x.bGaveUp)) {
                KeepText(key, x, r);
            }
            if (!bOpened) {
                // Only ENOENT counts as vanished. A file that exists but cannot be opened, for
                // example for lack of permission, keeps nTagNoOpen and is still indexed by its
                // name and folder.
                r.nTagNoOpen = 1;
                // A file that is gone now vanished between the listing and this read.
                if (access(sFullPath.c_str(), F_OK) != 0 && errno == ENOENT) {
                    r.bVanished = true;
                }
            }
            r.nTagNoData = x.bNoData ? 1 : 0;
            r.nTagTooBig = x.bTooBig ? 1 : 0;
            r.nTagHighAscii = x.bHighAscii ? 1 : 0;
            r.nTagEncoding = x.nTagEncoding;
            r.bGaveUp = x.bGaveUp;
            r.sMessage = x.sMessage;
            // Counts the extracted text, which can be far smaller or larger than the file on disk.
            m_nBytesRead += static_cast<int64_t>(x.sText.size());
            Tokenize(x.sText, mapCounts);
            m_nFileTokenizeUs += zu::SteadyNowUs() - t1;
        }
    }
    if (r.bVanished) {
        return;
    }
    const int64_t t2 = zu::SteadyNowUs();
    Tokenize(job.sName, mapCounts);
    if (job.pFolderWords) {
        // The folder's words arrive already counted and are copied, since the list may be shared
        // between jobs. A word found 3 times in the content, once in the name and once in the
        // folder ends with count 5.
        for (const auto& w : *job.pFolderWords) {
            auto [it, bNew] = mapCounts.try_emplace(w.sKey);
            if (bNew) {
                it->second.sCase = w.sCase;
            }
            it->second.nCount += w.nCount;
        }
    }
    r.arrWords = ToWordList(mapCounts);
    const int64_t t3 = zu::SteadyNowUs();
    m_nCleanWordsUs += t3 - t2;
    r.nDurMs = (t3 - t0) / 1000;
}

void CFullTextIndexer::KeepText(const CTextCache::CKey& key, const zu::CExtractResult& x, CIndexResult& r)
{
    const int64_t t0 = zu::SteadyNowUs();
    CTextCache::CKey now;
    // The key is taken again after the read and must equal the one taken before it; otherwise the
    // text might belong to neither state. Dropping it costs only the cached copy, as the words are
    // indexed anyway.
    if (!CTextCache::CKey::Of(key.sPath, key.nLoader, now) || !(now == key)) {
        return; // changed while it was read
    }
    auto pKept = std::make_shared<CIndexResult::CKeptText>();
    if (!CTextCache::Pack(x.sText, pKept->sBody)) {
        return;
    }
    pKept->nRawBytes = static_cast<int64_t>(x.sText.size());
    pKept->nEncoding = x.nTagEncoding;
    pKept->key = key;
    // Assigned last, so r.pKept is either complete or left as it was.
    r.pKept = std::move(pKept);
    m_nKeepUs += zu::SteadyNowUs() - t0;
}

// Writes the plain member m_nLastLoadDurMs while load timing is on, so unlike ProcessJob it must
// not run concurrently on one indexer.
bool CFullTextIndexer::LoadAndTokenize(int nFtsAppID, const std::string& sFullPath, WordMap* pWords, std::string& sText,
                                       std::string& sMessage, int& nEncoding, int64_t nMaxBytes)
{
    const int64_t t0 = zu::SteadyNowUs();
    zu::CExtractOptions opt;
    opt.nMaxBytes = nMaxBytes > 0 ? nMaxBytes : m_nInitialLoadMaxSize;
    opt.eSizeRule = zu::ESizeRule::Prefix;
    zu::CExtractResult x;
    const bool bOk = zu::ExtractText(nFtsAppID, sFullPath, opt, x);
    if (m_bTrackLoadDur) {
        m_nLastLoadDurMs = (zu::SteadyNowUs() - t0) / 1000;
    }
    sText = std::move(x.sText);
    sMessage = x.sMessage;
    nEncoding = x.nTagEncoding;
    // The words are added to what *pWords already holds, whereas FileTokenize clears its map
    // first. sText is read here because x.sText has been moved from.
    if (pWords != nullptr) {
        Tokenize(sText, *pWords);
    }
    return bOk;
}

bool CFullTextIndexer::FileTokenize(int /*nRequester*/, int /*nFtsAppID*/, WordMap& mapWords, bool /*bReserved*/,
                                    const std::string& sText, int /*nReserved2*/)
{
    mapWords.clear();
    Tokenize(sText, mapWords);
    return !mapWords.empty();
}

int CFullTextIndexer::EstimateUniqueWordsInFile(int64_t nSizeBytes, int nFtsAppID)
{
    // Distinct words grow about with the square root of a text's length; a few hundred for small files.
    if (nSizeBytes <= 0 || !CFullTextTypes::ExtractsContent(nFtsAppID)) {
        return 64;
    }
    // 1 MiB has a square root of 1024 and gives 8192 words. The clamp keeps tiny files at 64 and
    // huge ones at a million, which also keeps the conversion to int in range.
    const double d = 8.0 * std::sqrt(static_cast<double>(nSizeBytes));
    return static_cast<int>(std::clamp(d, 64.0, 1000000.0));
}

bool CFullTextIndexer::DeleteBatch_Uri(CFileFind_Results& res, const std::vector<unsigned>& arrIds, bool /*bReserved*/)
{
    res = CFileFind_Results();
    if (m_pDb == nullptr) {
        return false;
    }
    if (arrIds.empty()) {
        return true;
    }
    const int64_t t0 = zu::SteadyNowUs();
    // The ids 3 and 7 become "3,7". Being unsigned numbers they add nothing but digits and commas
    // to the statement, and the empty list has already returned, so IN() is never empty.
    std::string sIn;
    for (unsigned n : arrIds) {
        if (!sIn.empty()) {
            sIn += ',';
        }
        sIn += std::to_string(n);
    }
    // Uri rows and postings must go together, so both deletes share one transaction. Inside a
    // caller's transaction nothing is committed or rolled back here: after a false result the
    // caller has to roll back.
    const bool bOwnTrans = !m_pDb->IsInTrans();
    if (bOwnTrans && !m_pDb->BeginTrans()) {
        return false;
    }
    const int nRows = m_pDb->Exec("DELETE FROM Uri WHERE FileID IN(" + sIn + ")");
    bool bOk = nRows >= 0;
    std::string sError;
    if (bOk && !zu::DeleteFilePostings(*m_pDb, std::vector<int64_t>(arrIds.begin(), arrIds.end()), sError)) {
        bOk = false;
        if (m_pLog != nullptr) {
            m_pLog->AlwaysLog("DeleteBatch_Uri, " + sError);
        }
    }
    if (bOwnTrans) {
        // Commits only when both deletes succeeded; a failed commit ends in the rollback as well.
        bOk = bOk && m_pDb->CommitTrans();
        if (!bOk) {
            m_pDb->RollbackTrans();
        }
    }
    // Stays 0 on failure. It can be lower than the number of ids when some have no Uri row.
    if (bOk) {
        res.nRowsDeleted = nRows;
    }
    res.nDurMs = (zu::SteadyNowUs() - t0) / 1000;
    return bOk;
}

bool CFullTextIndexer::CacheWordsForFile(int64_t nFileID, std::unordered_map<std::string, CachedWord>& mapWordCache,
                                         CFullTextIo& io, int nDefaultKb)
{
    mapWordCache.clear();
    if (m_pDb == nullptr) {
        return false;
    }
    MLiteStmtPtr p(m_pDb->StmtGet_SingleUse(
        "SELECT P.Path,U.UriExtText,U.FtsAppID,U.ExtID FROM Uri U,Path P WHERE P.PathID=U.PathID AND U.FileID=?1"));
    if (p == nullptr) {
        return false;
    }
    p->Bind_Int64(1, nFileID);
    std::string sFolder;
    std::string sName;
    int nFtsAppID = 0;
    const bool bFound = p->Step_Row();
    if (bFound) {
        sFolder = p->GetColumn_Text(0);
        sName = p->GetColumn_Text(1);
        nFtsAppID = p->GetColumn_Int(2);
    }
    // The row's values were copied to strings above, so the statement can be released before the
    // further database work below.
    p.reset();
    if (!bFound) {
        return false;
    }
    BufferFileTypes(false);
    ExtInfo info;
    GetExtInfo(GetFileExt(sName), info);
    // The loader recorded in the Uri row replaces the one from the extension settings, so the file
    // is read with the loader it was indexed with. The size limit still comes from the extension.
    info.nFtsAppID = nFtsAppID;
    CIndexJob job;
    job.sFolder = sFolder;
    job.sName = sName;
    job.nFtsAppID = nFtsAppID;
    job.nMaxContentBytes = ContentLimitBytes(info, nDefaultKb);
    job.bContent = job.nMaxContentBytes > 0;
    WordMap mapFolder;
    Tokenize(sFolder, mapFolder);
    job.pFolderWords = std::make_shared<CIndexWordList>(ToWordList(mapFolder));
    CIndexResult r;
    ProcessJob(job, r);
    for (const auto& w : r.arrWords) {
        CachedWord c;
        c.nWeight = w.nCount;
        // The lookup uses the key and its partition, while the cache entry below is filed under
        // the word's spelling.
        c.nWordID = io.FtsWord_GetWordID4(w.sKey, w.nPart);
        mapWordCache[w.sCase] = c;
    }
    // A file that exists but could not be opened still gives true, with the words of its name and
    // folder.
    return !r.bVanished;
}

// Must finish before workers call ProcessJob: the forced reload clears and refills the extension
// maps, which the workers then read without a lock.
void CFullTextIndexer::PrepareReindex(bool bInitial)
{
    m_bInitialBuild = bInitial;
    m_nFileLoadUs = 0;
    m_nFileTokenizeUs = 0;
    m_nCleanWordsUs = 0;
    m_nBytesRead = 0;
    BufferFileTypes(true);
}

void CFullTextIndexer::CompleteReindex()
{
    // The initial-build flag stays until the next PrepareReindex: the pass's statistics read it after the
    // crawl.
}
