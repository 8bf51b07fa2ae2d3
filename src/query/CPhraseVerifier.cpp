// Phrase verification: re-reading the listed files of a search for its quoted phrases.
#include "query/CPhraseVerifier.h"

#include "base/index/CFullTextIndexer.h"
#include "base/index/CFullTextTypes.h"
#include "base/log/CLogMgr.h"
#include "base/extract/ZuExtract.h"
#include "base/text/ZuText.h"
#include "query/CQuery.h"
#include "query/CResultRows.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

int CPhraseVerifier::CountPhrase(std::string_view sText, std::string_view sPhrase, bool bFirstOnly)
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
    std::size_t nPos = 0;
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
        const bool bEndOk = !bWordEnd || nText >= sText.size() || !zu::IsWordChar(DecodeAt(sText, nText, nLen));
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

bool CPhraseVerifier::ReadPlainText(const std::string& sPath)
{
    m_sText.clear();
    const int nFd = ::open(sPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (nFd < 0) {
        return false;
    }
    struct stat st
    {
    };
    bool bOk = ::fstat(nFd, &st) == 0 && S_ISREG(st.st_mode);
    if (bOk) {
        const auto nWant = static_cast<std::size_t>(std::min<int64_t>(st.st_size, kMaxReadBytes));
        m_sText.resize(nWant);
        std::size_t nHave = 0;
        while (nHave < nWant) {
            const ssize_t n = ::read(nFd, m_sText.data() + nHave, nWant - nHave);
            if (n <= 0) {
                break;
            }
            nHave += static_cast<std::size_t>(n);
        }
        m_sText.resize(nHave);
    }
    ::close(nFd);
    if (!bOk) {
        return false;
    }
    // Text that the decoder reads as it stands: ASCII or well-formed UTF-8, without control bytes but
    // tab and line ends, and without the two letters whose lower-case form is ASCII (KELVIN SIGN, and
    // CAPITAL I WITH DOT ABOVE). Its ASCII letters are lower-cased in place; an ASCII phrase then matches
    // it exactly as it matches the decoded, lower-cased text. Anything else goes through the decoder.
    std::size_t nPos = 0;
    const std::size_t nSize = m_sText.size();
    char* pData = m_sText.data();
    while (nPos < nSize) {
        // Eight ASCII bytes at a time while none is a control byte: upper-case letters lower-cased
        // together (the bytes 'A'..'Z' get 0x20 added).
        if (nPos + 8 <= nSize) {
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
        const auto b = static_cast<unsigned char>(m_sText[nPos]);
        if (b < 0x80) {
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
                return false;
            }
            if (b >= 'A' && b <= 'Z') {
                m_sText[nPos] = static_cast<char>(b - 'A' + 'a');
            }
            ++nPos;
            continue;
        }
        std::size_t nLen = 1;
        const char32_t c = DecodeAt(m_sText, nPos, nLen);
        if (nLen == 1 || c == 0x212A || c == 0x0130) {
            return false;
        }
        nPos += nLen;
    }
    return true;
}

bool CPhraseVerifier::CheckFile(const std::string& sPath, const std::string& sName, const struct stat& st,
                                const CStringArray& arrPhrases, bool bCounts, std::vector<int>& arrCounts)
{
    arrCounts.assign(arrPhrases.size(), 0);
    // A phrase in the file's own path counts: the index holds the words of the path as words of the file.
    const std::string sPathLower = zu::LowerText(sPath);
    bool bNeedText = bCounts;
    for (std::size_t i = 0; i < arrPhrases.size(); ++i) {
        arrCounts[i] = CountPhrase(sPathLower, arrPhrases[i], !bCounts);
        if (arrCounts[i] == 0) {
            bNeedText = true;
        }
    }
    if (!bNeedText) {
        return true;
    }

    std::string sExt;
    const int nLoader = pIndexer ? pIndexer->GetExt_DetermineLoader(sName, sExt) : CFullTextTypes::kText;
    const int64_t nMTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;

    // The counts of this file as it is now, remembered from an earlier search when its identity, size,
    // time and loader are unchanged.
    if (m_mapCache.size() > kCacheFiles) {
        m_mapCache.clear();
    }
    CachedFile& cached = m_mapCache[sPath];
    if (cached.nIno != static_cast<uint64_t>(st.st_ino) || cached.nDev != static_cast<uint64_t>(st.st_dev) ||
        cached.nSize != static_cast<int64_t>(st.st_size) || cached.nMTimeNs != nMTimeNs || cached.nLoader != nLoader) {
        cached = CachedFile();
        cached.nIno = static_cast<uint64_t>(st.st_ino);
        cached.nDev = static_cast<uint64_t>(st.st_dev);
        cached.nSize = static_cast<int64_t>(st.st_size);
        cached.nMTimeNs = nMTimeNs;
        cached.nLoader = nLoader;
    }
    bool bLoaded = false;
    for (std::size_t i = 0; i < arrPhrases.size(); ++i) {
        if (arrCounts[i] != 0 && !bCounts) {
            continue;
        }
        auto it = cached.mapCounts.find(arrPhrases[i]);
        if (it == cached.mapCounts.end()) {
            if (!bLoaded) {
                LoadText(sPath, nLoader, arrPhrases);
                bLoaded = true;
            }
            it = cached.mapCounts.emplace(arrPhrases[i], CountPhrase(m_sText, arrPhrases[i], false)).first;
        }
        arrCounts[i] += it->second;
        if (arrCounts[i] == 0) {
            return false;
        }
    }
    return true;
}

void CPhraseVerifier::LoadText(const std::string& sPath, int nLoader, const CStringArray& arrPhrases)
{
    const bool bAsciiPhrases = std::all_of(arrPhrases.begin(), arrPhrases.end(), [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    });
    // Plain text in ASCII or UTF-8 is searched as read (lower-cased in place); everything else is
    // extracted and decoded as the indexer does it.
    const bool bPlainLoader = nLoader == CFullTextTypes::kText || nLoader == CFullTextTypes::kXml;
    if (bPlainLoader && bAsciiPhrases && ReadPlainText(sPath)) {
        return;
    }
    zu::CExtractOptions options;
    options.nMaxBytes = kMaxReadBytes;
    options.eSizeRule = zu::ESizeRule::Prefix;
    zu::CExtractResult result;
    if (zu::ExtractText(nLoader, sPath, options, result)) {
        m_sText = zu::LowerText(result.sText);
    } else {
        m_sText.clear();
        if (pLog) {
            pLog->WriteLog("_DelNonMatchQuotes, cannot read " + sPath + ": " + result.sMessage);
        }
    }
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

    auto fnDelete = [&](int nRow) {
        const int64_t nFileID = rows.Row(nRow).nFileID;
        if (pRowMap && nFileID >= 0) {
            (*pRowMap)[static_cast<int>(nFileID)] = static_cast<int>(nFileID);
        }
        rows.DeleteItem(nRow);
    };

    bool bDeleted = false;
    bool bCounted = false;
    std::vector<int> arrCounts;
    for (int nRow = nRows - 1; nRow >= 0; --nRow) {
        const std::string sPath = rows.FullPath(nRow);
        if (pProgress) {
            pProgress->Show(sPath);
            if (pProgress->Cancelled()) {
                if (pLog) {
                    pLog->WriteLog("_DelNonMatchQuotes, Canceled by User!");
                }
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
        struct stat st
        {
        };
        if (::stat(sPath.c_str(), &st) != 0) {
            // The file is gone (or cannot be reached) since it was indexed.
            fnDelete(nRow);
            bDeleted = true;
            continue;
        }
        if (!CheckFile(sPath, rows.Row(nRow).sName, st, arrPhrases, bCounts, arrCounts)) {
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
        bool bCountOk = true;
        int64_t nSum = 0;
        for (int nCount : arrCounts) {
            nSum += nCount;
            if (bCountFilter) {
                if ((nCountMode == 1 && nCount != nCountMin) || (nCountMode == 2 && nCount > nCountMin) ||
                    (nCountMode != 1 && nCountMode != 2 && nCount < nCountMin)) {
                    bCountOk = false;
                }
            }
        }
        if (!bCountOk) {
            fnDelete(nRow);
            bDeleted = true;
            continue;
        }
        rows.Row(nRow).nScore = nSum;
        bCounted = true;
    }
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
