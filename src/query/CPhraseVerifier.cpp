// Phrase verification: re-reading the listed files of a search for its quoted phrases.
#include "query/CPhraseVerifier.h"

#include "base/extract/ZuExtract.h"
#include "base/index/CFullTextIndexer.h"
#include "base/index/CFullTextTypes.h"
#include "base/index/CTextCache.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "platform/CUniqueFd.h"
#include "platform/ZuTime.h"
#include "query/CQuery.h"
#include "query/CResultRows.h"

#include <fmt/printf.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A byte that is not part of well-formed UTF-8 reads as a character of its own that counts as a word
// character, as the word rules count it.
constexpr char32_t kRawByte = 0xDC00;

char32_t DecodeAt(std::string_view s, std::size_t nPos, std::size_t& nLen)
{
    return zu::Utf8DecodeAt(s, nPos, nLen);
}

// The character that ends just before nPos (nPos > 0).
char32_t DecodeBefore(std::string_view s, std::size_t nPos)
{
    std::size_t nStart = nPos - 1;
    int nBack = 0;
    while (nStart > 0 && nBack < 3 && (static_cast<unsigned char>(s[nStart]) & 0xC0) == 0x80) {
        --nStart;
        ++nBack;
    }
    std::size_t nLen = 1;
    const char32_t c = DecodeAt(s, nStart, nLen);
    if (nStart + nLen == nPos) {
        return c;
    }
    return kRawByte + static_cast<unsigned char>(s[nPos - 1]);
}

bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

} // namespace

std::string CPhraseVerifier::NormalizeText(std::string_view sText)
{
    const std::string sLower = zu::LowerText(sText);
    std::string sOut;
    sOut.reserve(sLower.size());
    bool bBlank = false;
    for (char ch : sLower) {
        if (IsBlank(ch)) {
            bBlank = true;
            continue;
        }
        if (bBlank && !sOut.empty()) {
            sOut += ' ';
        }
        bBlank = false;
        sOut += ch;
    }
    return sOut;
}

int CPhraseVerifier::CountPhrase(std::string_view sText, std::string_view sPhrase, bool bFirstOnly, std::size_t nFrom,
                                 bool bOpenEnd)
{
    if (sPhrase.empty() || sText.size() < sPhrase.size()) {
        return 0;
    }
    std::size_t nLen = 1;
    const bool bWordStart = zu::IsWordChar(DecodeAt(sPhrase, 0, nLen));
    const bool bWordEnd = zu::IsWordChar(DecodeBefore(sPhrase, sPhrase.size()));
    // The phrase's first word is found with find() (fast); the rest is matched from there with every
    // blank of the phrase matching any run of white space in the text.
    const std::size_t nFirstBlank = sPhrase.find(' ');
    const std::string_view sHead = sPhrase.substr(0, nFirstBlank);
    int nCount = 0;
    std::size_t nPos = nFrom;
    while ((nPos = sText.find(sHead, nPos)) != std::string_view::npos) {
        std::size_t nText = nPos + sHead.size();
        bool bMatch = true;
        for (std::size_t nPhr = sHead.size(); nPhr < sPhrase.size(); ++nPhr) {
            const char chP = sPhrase[nPhr];
            if (chP == ' ') {
                if (nText >= sText.size() || !IsBlank(sText[nText])) {
                    bMatch = false;
                    break;
                }
                while (nText < sText.size() && IsBlank(sText[nText])) {
                    ++nText;
                }
            } else if (nText < sText.size() && sText[nText] == chP) {
                ++nText;
            } else {
                bMatch = false;
                break;
            }
        }
        const bool bStartOk = !bWordStart || nPos == 0 || !zu::IsWordChar(DecodeBefore(sText, nPos));
        // At the end of a text read in steps the next character is not known yet (nor whether a run of
        // white space goes on).
        const bool bAtOpenEnd = bOpenEnd && nText >= sText.size();
        const bool bEndOk =
            !bAtOpenEnd && (!bWordEnd || nText >= sText.size() || !zu::IsWordChar(DecodeAt(sText, nText, nLen)));
        if (bMatch && bStartOk && bEndOk) {
            ++nCount;
            if (bFirstOnly) {
                break;
            }
            nPos = nText;
        } else {
            ++nPos;
        }
    }
    return nCount;
}

namespace {

// The byte length of the UTF-8 sequence that lead byte b begins (1 for a byte that begins none).
std::size_t SequenceLength(unsigned char b)
{
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// Checks that pData[nFrom, nTo) reads as plain text (see ReadPlainText) and lower-cases its ASCII letters
// in place. A sequence cut off at nTo is left for the next step unless bEnd; nChecked gets the end of
// what was checked. False when the text is not plain.
bool LowerPlain(char* pData, std::size_t nFrom, std::size_t nTo, bool bEnd, std::size_t& nChecked)
{
    std::size_t nPos = nFrom;
    while (nPos < nTo) {
        // Eight ASCII bytes at a time while none is a control byte: upper-case letters lower-cased
        // together (the bytes 'A'..'Z' get 0x20 added).
        if (nPos + 8 <= nTo) {
            uint64_t x;
            std::memcpy(&x, pData + nPos, 8);
            constexpr uint64_t kOnes = 0x0101010101010101ULL;
            constexpr uint64_t kHigh = 0x8080808080808080ULL;
            const bool bAscii = (x & kHigh) == 0;
            const bool bControl = ((x - 0x20 * kOnes) & ~x & kHigh) != 0;
            if (bAscii && !bControl) {
                const uint64_t nGeA = (x + (0x80 - 'A') * kOnes) & kHigh;
                const uint64_t nGtZ = (x + (0x80 - 'Z' - 1) * kOnes) & kHigh;
                x |= (nGeA & ~nGtZ) >> 2;
                std::memcpy(pData + nPos, &x, 8);
                nPos += 8;
                continue;
            }
        }
        const auto b = static_cast<unsigned char>(pData[nPos]);
        if (b < 0x80) {
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
                return false;
            }
            if (b >= 'A' && b <= 'Z') {
                pData[nPos] = static_cast<char>(b - 'A' + 'a');
            }
            ++nPos;
            continue;
        }
        if (!bEnd && nPos + SequenceLength(b) > nTo) {
            break; // the rest of the character comes with the next step
        }
        std::size_t nLen = 1;
        const char32_t c = DecodeAt(std::string_view(pData, nTo), nPos, nLen);
        if (nLen == 1 || c == 0x212A || c == 0x0130) {
            return false;
        }
        nPos += nLen;
    }
    nChecked = nPos;
    return true;
}

// How far back a step's search begins before the end of the text checked so far: an occurrence that ran
// into that end is looked at again. (A longer one is still found by the search of the whole text that
// follows when a phrase was not found in steps.)
constexpr std::size_t kStepOverlap = 4096;

} // namespace

bool CPhraseVerifier::ReadPlainText(const std::string& sPath, std::string& sText, const CStringArray* pStopPhrases,
                                    std::vector<bool>& arrFound)
{
    sText.clear();
    if (pStopPhrases) {
        arrFound.assign(pStopPhrases->size(), false);
    }
    // As the extractor opens files: a FIFO must not make the search wait for a writer.
    const CUniqueFd fd(::open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        return false;
    }
    struct stat st
    {
    };
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    const auto nWant = static_cast<std::size_t>(std::min<int64_t>(st.st_size, kMaxReadBytes));
    const std::size_t nStep = pStopPhrases ? kReadStepBytes : nWant;
    sText.resize(nWant);
    std::size_t nHave = 0;
    std::size_t nChecked = 0;
    std::size_t nScanFrom = 0;
    bool bPlain = true;
    bool bEnd = nWant == 0;
    while (!bEnd) {
        const std::size_t nUpTo = std::min(nWant, nHave + nStep);
        while (nHave < nUpTo) {
            const ssize_t n = ::read(fd.Get(), sText.data() + nHave, nUpTo - nHave);
            if (n <= 0) {
                bEnd = true;
                break;
            }
            nHave += static_cast<std::size_t>(n);
        }
        bEnd = bEnd || nHave >= nWant;
        if (!LowerPlain(sText.data(), nChecked, nHave, bEnd, nChecked)) {
            bPlain = false;
            break;
        }
        if (pStopPhrases && !bEnd) {
            const std::string_view sView(sText.data(), nChecked);
            bool bAll = true;
            for (std::size_t i = 0; i < pStopPhrases->size(); ++i) {
                if (!arrFound[i]) {
                    arrFound[i] = CountPhrase(sView, (*pStopPhrases)[i], true, nScanFrom, true) > 0;
                }
                bAll = bAll && arrFound[i];
            }
            if (bAll) {
                sText.resize(nChecked);
                return true;
            }
            nScanFrom = nChecked > kStepOverlap ? nChecked - kStepOverlap : 0;
        }
    }
    sText.resize(nHave);
    return bPlain;
}

void CPhraseVerifier::LoadText(const CRowTask& task, const struct stat& st, const CStringArray& arrWanted,
                               bool bFirstOnly, std::string& sText, std::vector<int>& arrFound, std::string& sLogLine)
{
    arrFound.assign(arrWanted.size(), 0);
    sText.clear();
    if (!S_ISREG(st.st_mode)) {
        // A FIFO, device or socket has no content of its own: only its path counts.
        sLogLine = "_DelNonMatchQuotes, not a regular file: " + task.sPath;
        return;
    }
    const bool bAsciiPhrases = std::all_of(arrWanted.begin(), arrWanted.end(), [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    });
    // Plain text in ASCII or UTF-8 is searched as read (lower-cased in place); everything else is
    // extracted and decoded as the indexer does it.
    const bool bPlainLoader = task.nLoader == CFullTextTypes::kText || task.nLoader == CFullTextTypes::kXml;
    std::vector<bool> arrEarly;
    if (bPlainLoader && bAsciiPhrases &&
        ReadPlainText(task.sPath, sText, bFirstOnly ? &arrWanted : nullptr, arrEarly)) {
        for (std::size_t i = 0; i < arrWanted.size(); ++i) {
            arrFound[i] = bFirstOnly && arrEarly[i] ? 1 : CountPhrase(sText, arrWanted[i], bFirstOnly);
        }
        return;
    }
    std::string sError;
    if (DocumentText(task, st, sText, sError)) {
        sText = zu::LowerText(sText);
    } else {
        sText.clear();
        sLogLine = "_DelNonMatchQuotes, cannot read " + task.sPath + ": " + sError;
    }
    for (std::size_t i = 0; i < arrWanted.size(); ++i) {
        arrFound[i] = CountPhrase(sText, arrWanted[i], bFirstOnly);
    }
}

bool CPhraseVerifier::DocumentText(const CRowTask& task, const struct stat& st, std::string& sText, std::string& sError)
{
    // A text loader reads a prefix of the file, so its kept (whole) text serves only a file read whole; the
    // cache is not asked for the texts it never keeps (a look-up is a statement on a connection that the
    // readers share).
    const CTextCache::CKey key = CTextCache::CKey::FromStat(task.sPath, task.nLoader, st);
    const bool bCacheServes = pTextCache != nullptr && CTextCache::MayKeep(task.nLoader) &&
                              (CTextCache::IsDocumentLoader(task.nLoader) || key.nSize <= kMaxReadBytes);
    if (bCacheServes && pTextCache->Find(key, sText)) {
        zu::CutExtractedText(sText, kMaxReadBytes);
        return true;
    }
    zu::CExtractOptions options;
    options.nMaxBytes = kMaxReadBytes;
    options.eSizeRule = zu::ESizeRule::Prefix;
    zu::CExtractResult result;
    const int64_t t0 = zu::SteadyNowUs();
    if (!zu::ExtractText(task.nLoader, task.sPath, options, result)) {
        sError = result.sMessage;
        return false;
    }
    if (bCacheServes && task.nFileID > 0 &&
        CTextCache::WorthKeeping(task.nLoader, zu::SteadyNowUs() - t0, result.sText, result.bPartial, result.bGaveUp)) {
        pTextCache->Store(task.nFileID, key, result.sText, result.nTagEncoding);
    }
    sText = std::move(result.sText);
    return true;
}

bool CPhraseVerifier::CheckFile(const CRowTask& task, const struct stat& st, const CStringArray& arrPhrases,
                                bool bCounts, bool bMayRead, bool& bPending, std::string& sText,
                                std::vector<int>& arrCounts, std::string& sLogLine)
{
    const std::size_t nPhrases = arrPhrases.size();
    arrCounts.assign(nPhrases, 0);
    // A phrase in the file's own path counts: the index holds the words of the path as words of the file.
    const std::string sPathLower = zu::LowerText(task.sPath);
    bool bNeedText = bCounts;
    for (std::size_t i = 0; i < nPhrases; ++i) {
        arrCounts[i] = CountPhrase(sPathLower, arrPhrases[i], !bCounts);
        if (arrCounts[i] == 0) {
            bNeedText = true;
        }
    }
    if (!bNeedText) {
        return true;
    }
    auto fnNeeds = [&](std::size_t i) { return bCounts || arrCounts[i] == 0; };

    // The counts of this file as it is now, remembered from an earlier search when its identity, size,
    // time and loader are unchanged; a presence without a count serves only a search that needs no count.
    const int64_t nMTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    auto fnCached = [&]() -> CachedFile& {
        CachedFile& cached = m_mapCache[task.sPath];
        if (cached.nIno != static_cast<uint64_t>(st.st_ino) || cached.nDev != static_cast<uint64_t>(st.st_dev) ||
            cached.nSize != static_cast<int64_t>(st.st_size) || cached.nMTimeNs != nMTimeNs ||
            cached.nLoader != task.nLoader) {
            cached = CachedFile();
            cached.nIno = static_cast<uint64_t>(st.st_ino);
            cached.nDev = static_cast<uint64_t>(st.st_dev);
            cached.nSize = static_cast<int64_t>(st.st_size);
            cached.nMTimeNs = nMTimeNs;
            cached.nLoader = task.nLoader;
        }
        return cached;
    };
    constexpr int kUnknown = -2;
    std::vector<int> arrContent(nPhrases, kUnknown);
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        if (m_mapCache.size() > kCacheFiles) {
            m_mapCache.clear();
        }
        const CachedFile& cached = fnCached();
        for (std::size_t i = 0; i < nPhrases; ++i) {
            auto it = cached.mapCounts.find(arrPhrases[i]);
            if (fnNeeds(i) && it != cached.mapCounts.end() && (it->second != kPresent || !bCounts)) {
                arrContent[i] = it->second;
            }
        }
    }
    CStringArray arrWanted;
    std::vector<std::size_t> arrWantedAt;
    for (std::size_t i = 0; i < nPhrases; ++i) {
        if (fnNeeds(i) && arrContent[i] == kUnknown) {
            arrWanted.push_back(arrPhrases[i]);
            arrWantedAt.push_back(i);
        }
    }
    if (!arrWanted.empty() && !bMayRead) {
        bPending = true;
        return false;
    }
    if (!arrWanted.empty()) {
        std::vector<int> arrFound;
        LoadText(task, st, arrWanted, !bCounts, sText, arrFound, sLogLine);
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        CachedFile& cached = fnCached();
        for (std::size_t j = 0; j < arrWanted.size(); ++j) {
            const int nContent = bCounts || arrFound[j] == 0 ? arrFound[j] : kPresent;
            arrContent[arrWantedAt[j]] = nContent;
            cached.mapCounts[arrWanted[j]] = nContent;
        }
    }
    for (std::size_t i = 0; i < nPhrases; ++i) {
        if (!fnNeeds(i)) {
            continue;
        }
        arrCounts[i] += arrContent[i] == kPresent ? 1 : arrContent[i];
        if (arrCounts[i] == 0) {
            return false;
        }
    }
    return true;
}

bool CPhraseVerifier::MustRead(const CRowTask& task, const CStringArray& arrPhrases, bool bCounts)
{
    const std::string sPathLower = zu::LowerText(task.sPath);
    const bool bNeedText = bCounts || std::any_of(arrPhrases.begin(), arrPhrases.end(), [&](const std::string& s) {
                               return CountPhrase(sPathLower, s, true) == 0;
                           });
    if (!bNeedText) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return m_mapCache.find(task.sPath) == m_mapCache.end();
}

bool CPhraseVerifier::CheckRow(const CRowTask& task, const CStringArray& arrPhrases, bool bCounts, bool bMayRead,
                               std::string& sText, CRowCheck& check)
{
    if (!bMayRead && MustRead(task, arrPhrases, bCounts)) {
        return false; // the reader stats it
    }
    struct stat st
    {
    };
    if (::stat(task.sPath.c_str(), &st) != 0) {
        // The file is gone (or cannot be reached) since it was indexed.
        check.bGone = true;
        return true;
    }
    bool bPending = false;
    check.bMatch = CheckFile(task, st, arrPhrases, bCounts, bMayRead, bPending, sText, check.arrCounts, check.sLogLine);
    return !bPending;
}

// The readers of one verification. The files whose rows are answered without reading (by the path, or by
// the counts of an earlier search) are checked at once; the others on threads that read them in walk
// order, each taking the next, at most kReadAheadPerThread files per thread ahead of the row being listed.
// A thread is woken only when it is waited for: the listing thread by the reader of the file it waits for,
// the readers at the end of the window when half of the window is free again.
class CPhraseVerifier::CReaders
{
public:
    CReaders(CPhraseVerifier& verifier, const std::vector<CRowTask>& arrTasks, const CStringArray& arrPhrases,
             bool bCounts, int nThreads)
        : m_verifier(verifier), m_arrTasks(arrTasks), m_arrPhrases(arrPhrases), m_bCounts(bCounts),
          m_arrChecks(arrTasks.size()), m_arrDone(arrTasks.size(), 0), m_nAhead(nThreads * kReadAheadPerThread)
    {
        for (std::size_t k = 0; k < arrTasks.size(); ++k) {
            if (m_verifier.CheckRow(arrTasks[k], arrPhrases, bCounts, false, m_sOwnText, m_arrChecks[k])) {
                m_arrDone[k] = 1;
            } else {
                m_arrChecks[k] = CRowCheck();
                m_arrToRead.push_back(static_cast<int>(k));
            }
        }
        const int nReaders = std::min(nThreads, static_cast<int>(m_arrToRead.size()));
        for (int i = 0; i < nReaders; ++i) {
            try {
                m_arrThreads.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                break; // fewer readers; without any, Take reads the file itself
            }
        }
    }
    ~CReaders() { Stop(); }
    CReaders(const CReaders&) = delete;
    CReaders& operator=(const CReaders&) = delete;

    // The check of the k-th file (taken in order: 0, 1, ...), once its reader has it.
    CRowCheck Take(int k)
    {
        CRowCheck check;
        const auto nAt = static_cast<std::size_t>(k);
        if (m_arrThreads.empty()) {
            if (m_arrDone[nAt] != 0) {
                return std::move(m_arrChecks[nAt]);
            }
            m_verifier.CheckRow(m_arrTasks[nAt], m_arrPhrases, m_bCounts, true, m_sOwnText, check);
            return check;
        }
        bool bWake = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_arrDone[nAt] == 0) {
                m_nWaitFor = k;
                m_cvDone.wait(lock, [&] { return m_arrDone[nAt] != 0; });
                m_nWaitFor = -1;
            }
            check = std::move(m_arrChecks[nAt]);
            m_nListed = k + 1;
            // The readers that wait at the end of the window are woken once half of it is free again (a wake-up
            // for every row listed costs more than reading a small file).
            bWake = m_nIdle > 0 && HasRoom(m_nAhead / 2);
        }
        if (bWake) {
            m_cvAhead.notify_all();
        }
        return check;
    }

    // Ends the reading: the files in hand are finished, no other is begun.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_cvAhead.notify_all();
        for (std::thread& t : m_arrThreads) {
            t.join();
        }
        m_arrThreads.clear();
    }

private:
    // The next file to read may begin: there is none left, or it is less than nRoom files ahead of the
    // listing, m_mutex held.
    bool HasRoom(int nRoom) const
    {
        return m_nNext >= static_cast<int>(m_arrToRead.size()) ||
               m_arrToRead[static_cast<std::size_t>(m_nNext)] < m_nListed + nRoom;
    }

    void Run()
    {
        const int nToRead = static_cast<int>(m_arrToRead.size());
        std::string sText; // each reader's own text buffer
        for (;;) {
            int k = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_bStop && !HasRoom(m_nAhead)) {
                    ++m_nIdle;
                    m_cvAhead.wait(lock, [&] { return m_bStop || HasRoom(m_nAhead / 2); });
                    --m_nIdle;
                }
                if (m_bStop || m_nNext >= nToRead) {
                    return;
                }
                k = m_arrToRead[static_cast<std::size_t>(m_nNext++)];
            }
            CRowCheck check;
            m_verifier.CheckRow(m_arrTasks[static_cast<std::size_t>(k)], m_arrPhrases, m_bCounts, true, sText, check);
            bool bWanted = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_arrChecks[static_cast<std::size_t>(k)] = std::move(check);
                m_arrDone[static_cast<std::size_t>(k)] = 1;
                bWanted = m_nWaitFor == k;
            }
            if (bWanted) {
                m_cvDone.notify_one(); // the listing thread waits for this file
            }
        }
    }

    CPhraseVerifier& m_verifier;
    const std::vector<CRowTask>& m_arrTasks;
    const CStringArray& m_arrPhrases;
    const bool m_bCounts;
    std::vector<CRowCheck> m_arrChecks; // by file, guarded by m_mutex
    std::vector<char> m_arrDone;        // by file: its check is in m_arrChecks
    const int m_nAhead;
    std::mutex m_mutex;
    std::condition_variable m_cvDone;
    std::condition_variable m_cvAhead;
    std::vector<int> m_arrToRead; // the files (their walk positions) whose content is read, in order
    int m_nNext = 0;              // the next of them to begin
    int m_nListed = 0;            // the files taken
    int m_nWaitFor = -1;          // the file that Take waits for (-1: none)
    int m_nIdle = 0;              // readers waiting for room in the window
    bool m_bStop = false;
    std::vector<std::thread> m_arrThreads;
    std::string m_sOwnText; // the buffer of Take without readers
};

bool CPhraseVerifier::CountsPass(const std::vector<int>& arrCounts, bool bCountFilter, int64_t& nSum) const
{
    bool bOk = true;
    nSum = 0;
    for (int nCount : arrCounts) {
        nSum += nCount;
        if (bCountFilter && ((nCountMode == 1 && nCount != nCountMin) || (nCountMode == 2 && nCount > nCountMin) ||
                             (nCountMode != 1 && nCountMode != 2 && nCount < nCountMin))) {
            bOk = false;
        }
    }
    return bOk;
}

bool CPhraseVerifier::Verify(CResultRows& rows, const CQuery& query, CMapIntToInt* pRowMap, int* pnRowsChecked)
{
    if (pnRowsChecked) {
        *pnRowsChecked = 0;
    }
    CStringArray arrPhrases;
    for (const std::string& sQuote : query.caQuote) {
        std::string sNorm = NormalizeText(sQuote);
        if (!sNorm.empty()) {
            arrPhrases.push_back(std::move(sNorm));
        }
    }
    const int nRows = rows.GetItemCount();
    if (pLog) {
        pLog->WriteLog(fmt::sprintf("_DelNonMatchQuotes, nItemCt=%d", nRows));
    }
    if (arrPhrases.empty() || nRows == 0) {
        return false;
    }

    std::unique_ptr<CQueryProgress> pProgress;
    if (nRows > kProgressAboveRows && fnMakeProgress) {
        pProgress = fnMakeProgress();
        if (pProgress) {
            pProgress->Begin(kProgressCaption, bDark, 1000);
        }
    }

    const bool bCountFilter = !(nCountMode == 0 && nCountMin == 1);
    const bool bCounts = bCountFilter || rows.nRankState == CResultRows::kRankCount;
    const int nSortCol = rows.GetSortColumn();
    const bool bSortAscending = rows.IsSortAscending();
    if (nSortCol != CResultRows::kColFolder) {
        rows.SortColumn(CResultRows::kColFolder, true);
    }

    // The files in the order the rows are walked, from the last row to the first (a row's removal then
    // leaves the rows still to walk where they are).
    std::vector<CRowTask> arrTasks(static_cast<std::size_t>(nRows));
    for (int k = 0; k < nRows; ++k) {
        const int nRow = nRows - 1 - k;
        CRowTask& task = arrTasks[static_cast<std::size_t>(k)];
        task.sPath = rows.FullPath(nRow);
        task.sName = rows.Row(nRow).sName;
        task.nFileID = rows.Row(nRow).nFileID;
        std::string sExt;
        task.nLoader = pIndexer ? pIndexer->GetExt_DetermineLoader(task.sName, sExt) : CFullTextTypes::kText;
    }

    const int nCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    CReaders readers(*this, arrTasks, arrPhrases, bCounts,
                     std::clamp(nThreads > 0 ? nThreads : nCores, 1, std::min(kMaxThreads, nRows)));

    auto fnDelete = [&](int nRow) {
        const int64_t nFileID = rows.Row(nRow).nFileID;
        if (pRowMap && nFileID >= 0) {
            (*pRowMap)[static_cast<int>(nFileID)] = static_cast<int>(nFileID);
        }
        rows.DeleteItem(nRow);
    };

    bool bDeleted = false;
    bool bCounted = false;
    for (int k = 0; k < nRows; ++k) {
        const int nRow = nRows - 1 - k;
        if (pProgress) {
            pProgress->Show(arrTasks[static_cast<std::size_t>(k)].sPath);
            if (pProgress->Cancelled()) {
                if (pLog) {
                    pLog->WriteLog("_DelNonMatchQuotes, Canceled by User!");
                }
                readers.Stop();
                for (int n = nRow; n >= 0; --n) {
                    fnDelete(n);
                }
                bDeleted = true;
                break;
            }
            pProgress->Step(static_cast<int>((static_cast<int64_t>(nRows - nRow) * 1000) / nRows));
        }
        if (pnRowsChecked) {
            ++*pnRowsChecked;
        }
        const CRowCheck check = readers.Take(k);
        if (pLog && !check.sLogLine.empty()) {
            pLog->WriteLog(check.sLogLine);
        }
        if (check.bGone) {
            fnDelete(nRow);
            bDeleted = true;
            continue;
        }
        if (!check.bMatch) {
            if (pLog) {
                pLog->WriteLog(fmt::sprintf("_DelNonMatchQuotes, DeleteItem, nRow=%d", nRow));
            }
            fnDelete(nRow);
            bDeleted = true;
            continue;
        }
        if (!bCounts) {
            continue;
        }
        int64_t nSum = 0;
        if (!CountsPass(check.arrCounts, bCountFilter, nSum)) {
            fnDelete(nRow);
            bDeleted = true;
            continue;
        }
        rows.Row(nRow).nScore = nSum;
        bCounted = true;
    }
    readers.Stop();
    if (pProgress) {
        pProgress->End();
    }

    // The ranking is relative to the rows listed: rank again when rows left or scores changed.
    if ((bCounted || bDeleted) && rows.bHasScore) {
        rows.bUpdated = bCounted;
        rows.bNormalize = true;
        rows.ZuFinder_NormalizeScore();
    }
    if (nSortCol != CResultRows::kColFolder) {
        rows.SortColumn(nSortCol, bSortAscending);
    }
    rows.Touch();
    return bDeleted;
}
