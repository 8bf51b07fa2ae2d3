// The shared text rules: lower-casing through ICU's UTF-8 case mapping, code-point walking with a
// pass-through for ill-formed bytes, the word cleaner and the word partition hash.
#include "base/text/ZuText.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zu {

namespace {

// A byte that is not part of a well-formed sequence decodes to this range (lone surrogates, never a
// scalar value of well-formed UTF-8), so it stays distinguishable and is re-encoded as the byte itself.
constexpr char32_t kRawByteBase = 0xDC00;

bool IsRawByte(char32_t c)
{
    return c >= kRawByteBase && c <= kRawByteBase + 0xFF;
}

// Calls fn(c, nPos, nLen) for every character of s.
template <typename Fn> void ForEachChar(std::string_view s, Fn fn)
{
    std::size_t nPos = 0;
    while (nPos < s.size()) {
        std::size_t nLen = 1;
        const char32_t c = Utf8DecodeAt(s, nPos, nLen);
        fn(c, nPos, nLen);
        nPos += nLen;
    }
}

// One case map per thread: ucasemap objects are not meant to be shared between threads.
UCaseMap* ThreadCaseMap()
{
    struct Holder
    {
        UCaseMap* m_pMap = nullptr;
        Holder()
        {
            UErrorCode err = U_ZERO_ERROR;
            m_pMap = ucasemap_open("", 0, &err);
            if (U_FAILURE(err)) {
                m_pMap = nullptr;
            }
        }
        ~Holder()
        {
            if (m_pMap) {
                ucasemap_close(m_pMap);
            }
        }
    };
    thread_local Holder s_holder;
    return s_holder.m_pMap;
}

using CaseMapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// The position of the first byte of s at or after nFrom that is not ASCII (s.size() when none).
std::size_t FindNonAscii(std::string_view s, std::size_t nFrom)
{
    std::size_t nPos = nFrom;
    for (; nPos + 8 <= s.size(); nPos += 8) {
        uint64_t x;
        std::memcpy(&x, s.data() + nPos, 8);
        if ((x & 0x8080808080808080ULL) != 0) {
            break;
        }
    }
    while (nPos < s.size() && static_cast<unsigned char>(s[nPos]) < 0x80) {
        ++nPos;
    }
    return nPos;
}

bool IsAsciiBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

// Appends s through ICU's UTF-8 case mapping fn to sOut, written straight to UTF-8. False when ICU fails.
bool AppendCaseMapped(UCaseMap* pMap, std::string_view s, CaseMapFn fn, std::string& sOut)
{
    // A mapping may lengthen a text (İ gives i + combining dot, ß gives SS); one retry with the exact size.
    const std::size_t nAt = sOut.size();
    sOut.resize(nAt + s.size() + s.size() / 2 + 8);
    UErrorCode err = U_ZERO_ERROR;
    int32_t nLen = fn(pMap, sOut.data() + nAt, static_cast<int32_t>(sOut.size() - nAt), s.data(),
                      static_cast<int32_t>(s.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        sOut.resize(nAt + static_cast<std::size_t>(nLen));
        err = U_ZERO_ERROR;
        nLen = fn(pMap, sOut.data() + nAt, nLen, s.data(), static_cast<int32_t>(s.size()), &err);
    }
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) {
        return false;
    }
    sOut.resize(nAt + static_cast<std::size_t>(nLen));
    return true;
}

// Appends s with the ASCII letters from cFrom to cFrom + 25 moved to cTo on (the other case: cFrom ^ 0x20).
void AppendAsciiShifted(std::string_view s, char cFrom, char cTo, std::string& sOut)
{
    const std::size_t nAt = sOut.size();
    sOut.append(s);
    char* p = sOut.data() + nAt;
    const std::size_t n = s.size();
    std::size_t i = 0;
    // Eight ASCII bytes at a time: the bytes from cFrom to cFrom + 25 get bit 0x20 flipped together.
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    const uint64_t nFromAdd = (0x80 - static_cast<uint64_t>(cFrom)) * kOnes;
    const uint64_t nPastAdd = (0x80 - static_cast<uint64_t>(cFrom) - 26) * kOnes;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, 8);
        if ((x & kHigh) != 0) {
            for (std::size_t j = i; j < i + 8; ++j) {
                if (p[j] >= cFrom && p[j] <= cFrom + 25) {
                    p[j] = static_cast<char>(p[j] - cFrom + cTo);
                }
            }
            continue;
        }
        const uint64_t nInRange = ((x + nFromAdd) & ~(x + nPastAdd) & kHigh) >> 2;
        x ^= nInRange;
        std::memcpy(p + i, &x, 8);
    }
    for (; i < n; ++i) {
        if (p[i] >= cFrom && p[i] <= cFrom + 25) {
            p[i] = static_cast<char>(p[i] - cFrom + cTo);
        }
    }
}

// s through ICU's UTF-8 case mapping fn. Only the stretches that hold non-ASCII characters go through ICU,
// each widened to the white space around it; the ASCII between them is mapped here (ICU maps ASCII
// letters as plain ASCII does). The cut at white space changes nothing: the one context that a mapping
// looks at (a final sigma's neighbouring letters) ends at a character that is neither cased nor
// case-ignorable, as white space is. A text that ICU cannot take is mapped as ASCII (cFrom to cTo).
std::string CaseMapped(std::string_view s, CaseMapFn fn, char cFrom, char cTo)
{
    std::string sOut;
    std::size_t nNonAscii = FindNonAscii(s, 0);
    UCaseMap* pMap = nNonAscii < s.size() ? ThreadCaseMap() : nullptr;
    if (!pMap || s.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        AppendAsciiShifted(s, cFrom, cTo, sOut);
        return sOut;
    }
    // As much as ICU may need for the whole text at once (lengthening mappings), so that its stretches seldom
    // make the text grow again.
    sOut.reserve(s.size() + s.size() / 2 + 8);
    std::size_t nPos = 0;
    while (nNonAscii < s.size()) {
        std::size_t nStart = nNonAscii;
        while (nStart > nPos && !IsAsciiBlank(s[nStart - 1])) {
            --nStart;
        }
        std::size_t nEnd = nNonAscii;
        while (nEnd < s.size() && !IsAsciiBlank(s[nEnd])) {
            ++nEnd;
        }
        AppendAsciiShifted(s.substr(nPos, nStart - nPos), cFrom, cTo, sOut);
        if (!AppendCaseMapped(pMap, s.substr(nStart, nEnd - nStart), fn, sOut)) {
            sOut.clear();
            AppendAsciiShifted(s, cFrom, cTo, sOut);
            return sOut;
        }
        nPos = nEnd;
        nNonAscii = FindNonAscii(s, nEnd);
    }
    AppendAsciiShifted(s.substr(nPos), cFrom, cTo, sOut);
    return sOut;
}

bool IsWildcard(char32_t c)
{
    return c == '*' || c == '?';
}

} // namespace

int DecodeUtf8Char(const unsigned char* p, std::size_t n, char32_t& c)
{
    if (n == 0) {
        return -1;
    }
    unsigned char b = p[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    int nLen;
    char32_t cMin;
    if (b >= 0xC2 && b <= 0xDF) {
        nLen = 2;
        c = b & 0x1F;
        cMin = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        nLen = 3;
        c = b & 0x0F;
        cMin = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        nLen = 4;
        c = b & 0x07;
        cMin = 0x10000;
    } else {
        return 0;
    }
    for (int k = 1; k < nLen; ++k) {
        if (static_cast<std::size_t>(k) >= n) {
            return -1;
        }
        if ((p[k] & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (p[k] & 0x3F);
        // Reject overlong forms and surrogates as soon as the second byte shows them.
        if (k == 1) {
            if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0) || (b == 0xF0 && p[1] < 0x90) ||
                (b == 0xF4 && p[1] >= 0x90)) {
                return 0;
            }
        }
    }
    if (c < cMin || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return nLen;
}

char32_t Utf8DecodeAt(std::string_view s, std::size_t nPos, std::size_t& nLen)
{
    char32_t c = 0;
    const int n = DecodeUtf8Char(reinterpret_cast<const unsigned char*>(s.data()) + nPos, s.size() - nPos, c);
    if (n <= 0) {
        nLen = 1;
        return kRawByteBase + static_cast<unsigned char>(s[nPos]);
    }
    nLen = static_cast<std::size_t>(n);
    return c;
}

std::string LowerText(std::string_view s)
{
    return CaseMapped(s, ucasemap_utf8ToLower, 'A', 'a');
}

std::string UpperText(std::string_view s)
{
    return CaseMapped(s, ucasemap_utf8ToUpper, 'a', 'A');
}

void ReverseTextInPlace(std::string& s, std::size_t nPos, std::size_t nLen)
{
    nPos = std::min(nPos, s.size());
    nLen = std::min(nLen, s.size() - nPos);
    const auto itBegin = s.begin() + static_cast<std::ptrdiff_t>(nPos);
    // Each character's bytes turned round where they stand, then the whole text: the characters come out in
    // reverse order with their own bytes in order again, and no memory is taken (a table of the characters'
    // places took 16 bytes a character: 1 GB for 50 MB of text). A character is decoded before its bytes
    // turn, and the walk goes on behind them.
    ForEachChar(std::string_view(s).substr(nPos, nLen), [&](char32_t, std::size_t nAt, std::size_t nBytes) {
        if (nBytes > 1) {
            std::reverse(itBegin + static_cast<std::ptrdiff_t>(nAt),
                         itBegin + static_cast<std::ptrdiff_t>(nAt + nBytes));
        }
    });
    std::reverse(itBegin, itBegin + static_cast<std::ptrdiff_t>(nLen));
}

std::string ReverseText(std::string_view s)
{
    std::string sOut(s);
    ReverseTextInPlace(sOut);
    return sOut;
}

std::size_t CharCount(std::string_view s)
{
    std::size_t n = 0;
    ForEachChar(s, [&](char32_t, std::size_t, std::size_t) { ++n; });
    return n;
}

std::string_view CharPrefix(std::string_view s, std::size_t nChars)
{
    std::size_t nPos = 0;
    std::size_t nCount = 0;
    while (nPos < s.size() && nCount < nChars) {
        std::size_t nLen = 1;
        Utf8DecodeAt(s, nPos, nLen);
        nPos += nLen;
        ++nCount;
    }
    return s.substr(0, nPos);
}

bool IsQuerySeparator(char32_t c)
{
    return c < 0x80 && kQuerySeparators.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsIndexBreak(char32_t c)
{
    if (c < 0x80) {
        return IsQuerySeparator(c) || c <= 0x20 || c == 0x7F || c == '"' || c == '-' || IsWildcard(c);
    }
    if (IsRawByte(c)) {
        return false;
    }
    return u_isUWhiteSpace(static_cast<UChar32>(c)) || u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR ||
           c == 0x2028 || c == 0x2029;
}

bool IsApostrophe(char32_t c)
{
    return c == 0x27 || c == 0x2018 || c == 0x2019 || c == 0x02BC;
}

std::string RemoveApostrophes(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size());
    ForEachChar(s, [&](char32_t c, std::size_t nPos, std::size_t nLen) {
        if (!IsApostrophe(c)) {
            sOut.append(s.substr(nPos, nLen));
        }
    });
    return sOut;
}

std::string CleanPastedText(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size());
    ForEachChar(s, [&](char32_t c, std::size_t nPos, std::size_t nLen) {
        if (c == '\r') {
            if (nPos + 1 >= s.size() || s[nPos + 1] != '\n') {
                sOut += '\n';
            }
            return;
        }
        const bool bControl = (c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c <= 0x9F);
        const bool bNonChar = (c >= 0xFDD0 && c <= 0xFDEF) || ((c & 0xFFFE) == 0xFFFE && c <= 0x10FFFF);
        if (!bControl && !bNonChar) {
            sOut.append(s.substr(nPos, nLen));
        }
    });
    return sOut;
}

bool IsWordChar(char32_t c)
{
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '#';
    }
    if (IsRawByte(c)) {
        return true;
    }
    const auto nMask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (nMask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::string CleanWord(std::string_view sToken, WordMode eMode)
{
    const bool bQuery = eMode == WordMode::Query;
    auto isKept = [bQuery](char32_t c) { return IsWordChar(c) || (bQuery && IsWildcard(c)); };

    // The omit mark of a search token stays in front of the cleaned word.
    std::size_t nDashes = 0;
    if (bQuery) {
        while (nDashes < sToken.size() && sToken[nDashes] == '-') {
            ++nDashes;
        }
    }
    std::string_view sBody = sToken.substr(nDashes);

    std::size_t nFirst = std::string_view::npos;
    std::size_t nEnd = 0;
    ForEachChar(sBody, [&](char32_t c, std::size_t nPos, std::size_t nLen) {
        if (isKept(c)) {
            if (nFirst == std::string_view::npos) {
                nFirst = nPos;
            }
            nEnd = nPos + nLen;
        }
    });
    if (nFirst == std::string_view::npos) {
        return {};
    }
    std::string sWord = std::string(sToken.substr(0, nDashes));
    const std::string_view sCore = sBody.substr(nFirst, nEnd - nFirst);
    sWord += bQuery ? std::string(sCore) : RemoveApostrophes(sCore);
    if (CharCount(sWord) < kMinWordChars) {
        return {};
    }
    return sWord;
}

std::string WordKey(std::string_view sLower)
{
    if (CharCount(sLower) <= kLongWordChars) {
        return std::string(sLower);
    }
    std::string sKey(CharPrefix(sLower, kLongWordChars - 1));
    sKey += '#';
    return sKey;
}

std::string IndexWordKey(std::string_view sWord)
{
    return WordKey(RemoveApostrophes(LowerText(sWord)));
}

namespace {

// IsIndexBreak and IsWordChar of every ASCII character, made from the two functions once.
struct AsciiClasses
{
    static constexpr unsigned char kBreak = 1;
    static constexpr unsigned char kWord = 2;
    unsigned char arr[0x80] = {};
};

const AsciiClasses& AsciiClassTable()
{
    static const AsciiClasses s_classes = [] {
        AsciiClasses c;
        for (char32_t ch = 0; ch < 0x80; ++ch) {
            c.arr[ch] = static_cast<unsigned char>((IsIndexBreak(ch) ? AsciiClasses::kBreak : 0) |
                                                   (IsWordChar(ch) ? AsciiClasses::kWord : 0));
        }
        return c;
    }();
    return s_classes;
}

} // namespace

void BreakIndexWords(std::string_view sText, std::vector<IndexWord>& arrWords)
{
    auto addWord = [&arrWords](std::string_view sToken) {
        std::string sClean = CleanWord(sToken, WordMode::Index);
        if (sClean.empty()) {
            return;
        }
        IndexWord word;
        word.sKey = IndexWordKey(sClean);
        word.sCase = WordKey(sClean);
        arrWords.push_back(std::move(word));

        // The word-character runs of a token with inner punctuation are words of their own as well.
        std::size_t nRunStart = std::string_view::npos;
        bool bInner = false;
        std::vector<std::string_view> arrRuns;
        ForEachChar(sClean, [&](char32_t c, std::size_t nPos, std::size_t nLen) {
            if (IsWordChar(c)) {
                if (nRunStart == std::string_view::npos) {
                    nRunStart = nPos;
                }
                if (nPos + nLen == sClean.size()) {
                    arrRuns.push_back(std::string_view(sClean).substr(nRunStart));
                }
            } else {
                bInner = true;
                if (nRunStart != std::string_view::npos) {
                    arrRuns.push_back(std::string_view(sClean).substr(nRunStart, nPos - nRunStart));
                    nRunStart = std::string_view::npos;
                }
            }
        });
        if (!bInner) {
            return;
        }
        for (std::string_view sRun : arrRuns) {
            if (CharCount(sRun) >= kMinWordChars) {
                IndexWord part;
                part.sKey = IndexWordKey(sRun);
                part.sCase = WordKey(sRun);
                arrWords.push_back(std::move(part));
            }
        }
    };

    // Most tokens of a text are plain ASCII words (letters, digits, '_', '#'): their cleaned form is the
    // token itself, without inner runs, so their word is made here at once; any other token takes the
    // general road above. The bytes below 0x80 are classed by a table, the others decoded.
    const AsciiClasses& classes = AsciiClassTable();
    auto addToken = [&](std::size_t nStart, std::size_t nEnd, bool bPlain) {
        const std::string_view sToken = sText.substr(nStart, nEnd - nStart);
        if (!bPlain) {
            addWord(sToken);
            return;
        }
        if (sToken.size() < kMinWordChars) {
            return;
        }
        IndexWord word;
        word.sCase = sToken.size() <= kLongWordChars ? std::string(sToken)
                                                     : std::string(sToken.substr(0, kLongWordChars - 1)) + '#';
        word.sKey = word.sCase;
        for (char& ch : word.sKey) {
            if (ch >= 'A' && ch <= 'Z') {
                ch = static_cast<char>(ch - 'A' + 'a');
            }
        }
        arrWords.push_back(std::move(word));
    };
    const unsigned char* const p = reinterpret_cast<const unsigned char*>(sText.data());
    const std::size_t n = sText.size();
    std::size_t nTokenStart = std::string_view::npos;
    bool bPlain = true; // the token so far holds ASCII word characters only
    std::size_t nPos = 0;
    while (nPos < n) {
        const unsigned char b = p[nPos];
        std::size_t nLen = 1;
        bool bBreak;
        bool bWordChar;
        if (b < 0x80) {
            bBreak = (classes.arr[b] & AsciiClasses::kBreak) != 0;
            bWordChar = (classes.arr[b] & AsciiClasses::kWord) != 0;
        } else {
            bBreak = IsIndexBreak(Utf8DecodeAt(sText, nPos, nLen));
            bWordChar = false;
        }
        if (bBreak) {
            if (nTokenStart != std::string_view::npos) {
                addToken(nTokenStart, nPos, bPlain);
                nTokenStart = std::string_view::npos;
            }
        } else {
            if (nTokenStart == std::string_view::npos) {
                nTokenStart = nPos;
                bPlain = true;
            }
            bPlain = bPlain && bWordChar;
        }
        nPos += nLen;
    }
    if (nTokenStart != std::string_view::npos) {
        addToken(nTokenStart, n, bPlain);
    }
}

int WordPartition(std::string_view s)
{
    // Most words begin with two ASCII characters: no copy then. Otherwise the whole text is lower-cased,
    // since a lower-case mapping may depend on what follows (the Greek final sigma).
    std::string sLower;
    std::string_view sView = s;
    const bool bAsciiHead = s.size() >= 2
                                ? (static_cast<unsigned char>(s[0]) < 0x80 && static_cast<unsigned char>(s[1]) < 0x80)
                                : (s.empty() || static_cast<unsigned char>(s[0]) < 0x80);
    if (!bAsciiHead) {
        sLower = LowerText(s);
        sView = sLower;
    }
    char szHead[2] = {0, 0};
    std::size_t nKeyEnd = 0;
    std::size_t nChars = 0;
    std::size_t nPos = 0;
    while (nPos < sView.size() && nChars < 2) {
        std::size_t nLen = 1;
        const char32_t c = Utf8DecodeAt(sView, nPos, nLen);
        if (IsWildcard(c) || c == '[') {
            break;
        }
        if (bAsciiHead) {
            szHead[nChars] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        }
        nPos += nLen;
        nKeyEnd = nPos;
        ++nChars;
    }
    if (nKeyEnd == 0) {
        return -1;
    }
    const std::string_view sKey = bAsciiHead ? std::string_view(szHead, nKeyEnd) : sView.substr(0, nKeyEnd);
    // FNV-1a over the key's UTF-8 bytes; fixed forever, the index stores words under it.
    std::uint32_t nHash = 2166136261u;
    for (char ch : sKey) {
        nHash ^= static_cast<unsigned char>(ch);
        nHash *= 16777619u;
    }
    return static_cast<int>(nHash % static_cast<std::uint32_t>(kPartitionCount));
}

} // namespace zu
