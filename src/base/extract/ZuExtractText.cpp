// Text decoding for the extraction: UTF-8 checks, UTF-16 and code-page conversion through ICU, the
// encoding guess of text files (loader 100), the string runs of binary files (loaders 400 and 401), and the
// final clean-up that every extracted text passes through.
#include "base/extract/ZuExtractDetail.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace zu::extract_detail {

namespace {

// Bytes of a text sample that decide between text with a few binary bytes and binary data.
constexpr size_t kSampleBytes = 64 * 1024;

bool IsControlByte(unsigned char b)
{
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1b) || b == 0x7f;
}

struct CUtf8Stats
{
    size_t nInvalid = 0;   // bytes that start no well-formed character
    size_t nMultiByte = 0; // well-formed characters of two or more bytes
    bool bTruncatedEnd = false;
    size_t nCutAt = 0; // with bTruncatedEnd: where the character cut off at the end starts
};

// The counts of s; pBad, when set, gets the offsets of the bad bytes. With bCutEndBad a character cut off at
// the end is bad bytes like any other (never bTruncatedEnd).
CUtf8Stats ScanUtf8(std::string_view s, std::vector<size_t>* pBad = nullptr, bool bCutEndBad = false)
{
    CUtf8Stats stats;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        int nLen = DecodeUtf8Char(p + i, n - i, c);
        if (nLen > 0) {
            ++stats.nMultiByte;
            i += static_cast<size_t>(nLen);
        } else if (nLen < 0 && !bCutEndBad) {
            stats.bTruncatedEnd = true;
            stats.nCutAt = i;
            break;
        } else {
            ++stats.nInvalid;
            if (pBad != nullptr) {
                pBad->push_back(i);
            }
            ++i;
        }
    }
    return stats;
}

// True when every byte of s belongs to a well-formed character (eight ASCII bytes at a time).
bool IsWellFormedUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        uint64_t nWord = 0;
        if (i + sizeof nWord <= n && (std::memcpy(&nWord, p + i, sizeof nWord), (nWord & 0x8080808080808080ULL) == 0)) {
            i += sizeof nWord;
            continue;
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        const int nLen = DecodeUtf8Char(p + i, n - i, c);
        if (nLen <= 0) {
            return false;
        }
        i += static_cast<size_t>(nLen);
    }
    return true;
}

// Mends UTF-8 that may hold bad bytes, in place: each becomes U+FFFD. A character cut off at the very end
// is dropped, or with bCutEndBad its bytes become U+FFFD each like any bad byte. The text grows by two
// bytes a bad byte, within its capacity when that suffices, so that a large text is not held twice.
void RepairUtf8InPlace(std::string& s, bool bCutEndBad)
{
    std::vector<size_t> arrBad; // offsets of the bad bytes
    const CUtf8Stats stats = ScanUtf8(s, &arrBad, bCutEndBad);
    const size_t nEnd = stats.bTruncatedEnd ? stats.nCutAt : s.size();
    const size_t nOut = nEnd + 2 * arrBad.size();
    if (nOut > s.size()) {
        s.resize(nOut);
    }
    // From the end, each stretch between bad bytes moves up by two bytes a bad byte before it.
    char* d = s.data();
    size_t nRead = nEnd;
    size_t nWrite = nOut;
    for (size_t k = arrBad.size(); k-- > 0;) {
        const size_t nBad = arrBad[k];
        const size_t nStretch = nRead - (nBad + 1);
        nWrite -= nStretch;
        std::memmove(d + nWrite, d + nBad + 1, nStretch);
        nWrite -= 3;
        std::memcpy(d + nWrite, "\xEF\xBF\xBD", 3);
        nRead = nBad;
    }
    s.resize(nOut);
}

// RepairUtf8InPlace on a copy (a decoder's output is then valid for the XML parser).
std::string RepairUtf8(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size() + 16); // a few bad bytes fit
    sOut.assign(s);
    RepairUtf8InPlace(sOut, false);
    return sOut;
}

// Which byte of the UTF-16 units is zero in BOM-less UTF-16 text of mostly Latin characters: 'L' when the
// odd bytes are (little-endian), 'B' when the even ones are, 0 when the NULs show no such pattern.
char GuessUtf16(std::string_view s)
{
    size_t n = std::min(s.size(), kSampleBytes) & ~size_t(1);
    if (n < 4) {
        return 0;
    }
    size_t nEvenZero = 0, nOddZero = 0;
    for (size_t i = 0; i < n; i += 2) {
        nEvenZero += s[i] == 0;
        nOddZero += s[i + 1] == 0;
    }
    size_t nPairs = n / 2;
    if (nOddZero * 10 >= nPairs * 7 && nEvenZero * 20 <= nPairs) {
        return 'L';
    }
    if (nEvenZero * 10 >= nPairs * 7 && nOddZero * 20 <= nPairs) {
        return 'B';
    }
    return 0;
}

// Decodes 8-bit or UTF-8 text whose control bytes are few: each run of control bytes becomes one blank.
std::string BlankControls(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size());
    bool bInRun = false;
    for (char ch : s) {
        if (IsControlByte(static_cast<unsigned char>(ch))) {
            if (!bInRun) {
                sOut.push_back(' ');
            }
            bInRun = true;
        } else {
            sOut.push_back(ch);
            bInRun = false;
        }
    }
    return sOut;
}

// Text of 8-bit or UTF-8 bytes (no BOM): the encoding tag, the high-ASCII flag and the UTF-8 text. pOwn, when
// set, holds the bytes that s views, and UTF-8 (mended where it has a few bad bytes) takes them over.
void DecodeSingleByteOrUtf8(std::string_view s, bool bTruncated, const char* pszLegacy, CExtractResult& out,
                            std::string* pOwn = nullptr)
{
    CUtf8Stats stats = ScanUtf8(s);
    if (stats.bTruncatedEnd && !bTruncated) {
        // A character cut off at the very end of a whole file is a bad byte like any other.
        stats.nInvalid += 1;
    }
    const bool bUtf8 = stats.nInvalid == 0 || stats.nMultiByte >= 8 * stats.nInvalid;
    if (!bUtf8) {
        out.nTagEncoding = kTagEncAscii;
        out.bHighAscii = true;
        out.sText.clear();
        if (!pszLegacy || !DecodeCharset(s, pszLegacy, out.sText)) {
            DecodeCharset(s, "windows-1252", out.sText);
        }
        return;
    }
    out.nTagEncoding = stats.nInvalid == 0 && stats.nMultiByte == 0 ? kTagEncAscii : kTagEncUtf8;
    if (pOwn != nullptr) {
        out.sText = std::move(*pOwn);
    } else {
        out.sText.assign(s.data(), s.size());
    }
    if (stats.nInvalid > 0 || stats.bTruncatedEnd) {
        RepairUtf8InPlace(out.sText, false);
    }
    if (stats.nInvalid > 0) {
        // UTF-8 with a few damaged bytes, not a legacy code page.
        out.sMessage += out.sMessage.empty() ? "" : "; ";
        out.sMessage += "Invalid UTF-8 bytes were replaced";
    }
}

} // namespace

size_t EncodeUtf8(char32_t c, char* p)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        p[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        p[0] = static_cast<char>(0xC0 | (c >> 6));
        p[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        p[0] = static_cast<char>(0xE0 | (c >> 12));
        p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        p[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    p[0] = static_cast<char>(0xF0 | (c >> 18));
    p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    p[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void AppendUtf8(std::string& s, char32_t c)
{
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
        return;
    }
    char buf[4];
    s.append(buf, EncodeUtf8(c, buf));
}

std::string Utf16ToUtf8(std::string_view sBytes, bool bBigEndian)
{
    std::string sOut;
    sOut.reserve(sBytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(sBytes.data());
    size_t nUnits = sBytes.size() / 2;
    auto unit = [&](size_t k) -> char32_t {
        return bBigEndian ? (char32_t(p[2 * k]) << 8 | p[2 * k + 1]) : (char32_t(p[2 * k + 1]) << 8 | p[2 * k]);
    };
    for (size_t k = 0; k < nUnits; ++k) {
        char32_t c = unit(k);
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < nUnits) {
            char32_t c2 = unit(k + 1);
            if (c2 >= 0xDC00 && c2 <= 0xDFFF) {
                AppendUtf8(sOut, 0x10000 + ((c - 0xD800) << 10) + (c2 - 0xDC00));
                ++k;
                continue;
            }
        }
        AppendUtf8(sOut, c); // an unpaired surrogate becomes U+FFFD there
    }
    return sOut;
}

const char* CharsetOfCodePage(int nCodePage)
{
    switch (nCodePage) {
    case 437:
        return "ibm-437";
    case 850:
        return "ibm-850";
    case 852:
        return "ibm-852";
    case 866:
        return "ibm-866";
    case 874:
        return "windows-874";
    case 932:
        return "windows-932";
    case 936:
        return "windows-936";
    case 949:
        return "windows-949";
    case 950:
        return "windows-950";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 1250:
        return "windows-1250";
    case 1251:
        return "windows-1251";
    case 1252:
        return "windows-1252";
    case 1253:
        return "windows-1253";
    case 1254:
        return "windows-1254";
    case 1255:
        return "windows-1255";
    case 1256:
        return "windows-1256";
    case 1257:
        return "windows-1257";
    case 1258:
        return "windows-1258";
    case 10000:
        return "macintosh";
    case 20127:
        return "US-ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 28591:
        return "ISO-8859-1";
    case 28592:
        return "ISO-8859-2";
    case 28595:
        return "ISO-8859-5";
    case 28597:
        return "ISO-8859-7";
    case 28599:
        return "ISO-8859-9";
    case 28605:
        return "ISO-8859-15";
    case 50220:
        return "ISO-2022-JP";
    case 51932:
        return "EUC-JP";
    case 51949:
        return "EUC-KR";
    case 54936:
        return "GB18030";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

bool DecodeCharset(std::string_view sBytes, const char* pszCharset, std::string& sOut)
{
    if (!pszCharset || !*pszCharset) {
        return false;
    }
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> conv(ucnv_open(pszCharset, &err), ucnv_close);
    if (U_FAILURE(err) || !conv) {
        return false;
    }
    const char* pSrc = sBytes.data();
    const char* pEnd = pSrc + sBytes.size();
    UChar buf[8192];
    char32_t cHigh = 0; // a high surrogate whose low half is in the next chunk
    sOut.reserve(sOut.size() + sBytes.size());
    for (;;) {
        UChar* pTgt = buf;
        err = U_ZERO_ERROR;
        ucnv_toUnicode(conv.get(), &pTgt, buf + std::size(buf), &pSrc, pEnd, nullptr, true, &err);
        for (UChar* pU = buf; pU < pTgt; ++pU) {
            char32_t c = *pU;
            if (cHigh) {
                if (c >= 0xDC00 && c <= 0xDFFF) {
                    AppendUtf8(sOut, 0x10000 + ((cHigh - 0xD800) << 10) + (c - 0xDC00));
                    cHigh = 0;
                    continue;
                }
                AppendUtf8(sOut, 0xFFFD);
                cHigh = 0;
            }
            if (c >= 0xD800 && c <= 0xDBFF) {
                cHigh = c;
            } else {
                AppendUtf8(sOut, c);
            }
        }
        if (err != U_BUFFER_OVERFLOW_ERROR) {
            break;
        }
    }
    if (cHigh) {
        AppendUtf8(sOut, 0xFFFD);
    }
    return true;
}

void DecodeTextImpl(std::string_view s, bool bTruncated, const char* pszLegacy, CExtractResult& out)
{
    auto note = [&](const char* psz) {
        out.sMessage += out.sMessage.empty() ? "" : "; ";
        out.sMessage += psz;
    };
    out.sText.clear();
    out.nTagEncoding = kTagEncNone;
    out.bHighAscii = false;
    if (s.empty()) {
        return;
    }
    auto starts = [&](std::string_view sPrefix) { return s.substr(0, sPrefix.size()) == sPrefix; };
    if (starts("\xEF\xBB\xBF")) {
        out.nTagEncoding = kTagEncUtf8;
        std::string_view sBody = s.substr(3);
        CUtf8Stats stats = ScanUtf8(sBody);
        out.sText = stats.nInvalid || stats.bTruncatedEnd ? RepairUtf8(sBody) : std::string(sBody);
        if (stats.nInvalid || (stats.bTruncatedEnd && !bTruncated)) {
            note("Invalid UTF-8 bytes were replaced");
        }
        return;
    }
    bool bLE = starts("\xFF\xFE");
    bool bBE = starts("\xFE\xFF");
    char cGuess = 0;
    if (!bLE && !bBE && std::memchr(s.data(), 0, s.size())) {
        cGuess = GuessUtf16(s);
    }
    if (bLE || bBE || cGuess) {
        bool bBig = bBE || cGuess == 'B';
        std::string_view sBody = (bLE || bBE) ? s.substr(2) : s;
        out.nTagEncoding = bBig ? kTagEncUtf16BE : kTagEncUtf16LE;
        if (sBody.size() % 2 && !bTruncated) {
            note("The UTF-16 text has an odd length; its last byte was dropped");
        }
        out.sText = Utf16ToUtf8(sBody, bBig);
        return;
    }
    if (std::memchr(s.data(), 0, s.size())) {
        out.nTagEncoding = kTagEncAsciiBinary;
        size_t nSample = std::min(s.size(), kSampleBytes * 4);
        size_t nControls = 0;
        for (size_t i = 0; i < nSample; ++i) {
            nControls += IsControlByte(static_cast<unsigned char>(s[i]));
        }
        if (nControls * 10 < nSample) {
            CExtractResult tmp;
            std::string sBlanked = BlankControls(s);
            DecodeSingleByteOrUtf8(sBlanked, bTruncated, pszLegacy, tmp);
            out.sText = std::move(tmp.sText);
            out.bHighAscii = tmp.bHighAscii;
        } else {
            bool bCut = false;
            out.sText = StringRuns(s, s.size() + 1, bCut);
            note("Binary content: only its string runs were read");
        }
        return;
    }
    DecodeSingleByteOrUtf8(s, bTruncated, pszLegacy, out);
}

void DecodeOwnedText(std::string&& sBytes, bool bTruncated, const char* pszLegacy, CExtractResult& out)
{
    // Text without a byte-order mark or a zero byte whose bytes are UTF-8 (plain ASCII among it, and UTF-8
    // with a few bad bytes, which are mended in place) takes the bytes over as its text, where a copy held
    // a large file twice.
    const std::string_view s(sBytes);
    const bool bMarked = s.starts_with("\xEF\xBB\xBF") || s.starts_with("\xFF\xFE") || s.starts_with("\xFE\xFF");
    if (!s.empty() && !bMarked && std::memchr(s.data(), 0, s.size()) == nullptr) {
        out.sText.clear();
        out.bHighAscii = false;
        DecodeSingleByteOrUtf8(s, bTruncated, pszLegacy, out, &sBytes);
        return;
    }
    DecodeTextImpl(s, bTruncated, pszLegacy, out);
}

std::string StringRuns(std::string_view sBytes, size_t nCap, bool& bCut)
{
    constexpr size_t kMinRun = 4;
    struct CRun
    {
        size_t nOffset;
        std::string sText;
    };
    std::vector<CRun> arrNarrow, arrWide;
    const auto* p = reinterpret_cast<const unsigned char*>(sBytes.data());
    size_t n = sBytes.size();
    bCut = false;
    size_t nTotal = 0;

    // Runs of printable ASCII and well-formed UTF-8 characters.
    {
        size_t nStart = 0, nChars = 0;
        auto flush = [&](size_t nEnd) {
            if (nChars >= kMinRun && nTotal < nCap) {
                arrNarrow.push_back({nStart, std::string(sBytes.substr(nStart, nEnd - nStart))});
                nTotal += nEnd - nStart + 1;
            }
            nChars = 0;
        };
        size_t i = 0;
        while (i < n) {
            unsigned char b = p[i];
            size_t nLen = 0;
            if ((b >= 0x20 && b < 0x7f) || b == '\t') {
                nLen = 1;
            } else if (b >= 0xC2) {
                char32_t c;
                int k = DecodeUtf8Char(p + i, n - i, c);
                if (k > 1 && c >= 0xA0) {
                    nLen = static_cast<size_t>(k);
                }
            }
            if (nLen == 0) {
                flush(i);
                ++i;
                continue;
            }
            if (nChars == 0) {
                nStart = i;
            }
            ++nChars;
            i += nLen;
        }
        flush(n);
    }

    // Runs of UTF-16LE units of Latin, Greek and Cyrillic letters and ASCII, at either byte parity.
    auto isWidePrintable = [](char32_t c) {
        return (c >= 0x20 && c < 0x7f) || c == '\t' || (c >= 0xA0 && c <= 0x24F) || (c >= 0x370 && c <= 0x4FF);
    };
    for (size_t nParity = 0; nParity < 2; ++nParity) {
        size_t nStart = 0, nChars = 0;
        std::string sRun;
        auto flush = [&]() {
            if (nChars >= kMinRun && nTotal < nCap) {
                nTotal += sRun.size() + 1;
                arrWide.push_back({nStart, std::move(sRun)});
            }
            sRun.clear();
            nChars = 0;
        };
        for (size_t i = nParity; i + 1 < n; i += 2) {
            char32_t c = char32_t(p[i]) | char32_t(p[i + 1]) << 8;
            // An ASCII unit needs a zero high byte; a run of ASCII bytes read as units would otherwise pass
            // for Latin letters, so units above 0xFF count only inside a run that began with ASCII.
            if (isWidePrintable(c) && (c < 0x100 || nChars > 0)) {
                if (nChars == 0) {
                    nStart = i;
                }
                AppendUtf8(sRun, c);
                ++nChars;
            } else {
                flush();
            }
        }
        flush();
    }
    std::sort(arrWide.begin(), arrWide.end(), [](const CRun& a, const CRun& b) { return a.nOffset < b.nOffset; });

    std::string sOut;
    size_t iN = 0, iW = 0;
    while (iN < arrNarrow.size() || iW < arrWide.size()) {
        const CRun* pRun;
        if (iW >= arrWide.size() || (iN < arrNarrow.size() && arrNarrow[iN].nOffset <= arrWide[iW].nOffset)) {
            pRun = &arrNarrow[iN++];
        } else {
            pRun = &arrWide[iW++];
        }
        if (sOut.size() + pRun->sText.size() + 1 > nCap) {
            bCut = true;
            break;
        }
        sOut += pRun->sText;
        sOut.push_back('\n');
    }
    if (nTotal >= nCap) {
        bCut = true;
    }
    return sOut;
}

bool FinishText(std::string& sText, size_t nCap)
{
    // Bad bytes become U+FFFD first; from then on no character is written longer than it was read, so the
    // text is finished in place, where a copy held every large text twice for a moment.
    if (!IsWellFormedUtf8(sText)) {
        RepairUtf8InPlace(sText, true);
    }
    char* d = sText.data();
    const auto* p = reinterpret_cast<const unsigned char*>(d);
    const size_t n = sText.size();
    size_t i = 0;
    size_t nOut = 0; // bytes written, never past i
    bool bBlankRun = false;
    bool bCut = false;
    auto put = [&](char32_t c) -> bool {
        char buf[4];
        const size_t nLen = EncodeUtf8(c, buf);
        if (nOut + nLen > nCap) {
            return false;
        }
        std::memcpy(d + nOut, buf, nLen);
        nOut += nLen;
        return true;
    };
    while (i < n) {
        // Fast path: a run of printable ASCII, tabs and line feeds is kept as it stands.
        size_t nRun = i;
        while (nRun < n && ((p[nRun] >= 0x20 && p[nRun] < 0x7F) || p[nRun] == '\n' || p[nRun] == '\t')) {
            ++nRun;
        }
        if (nRun > i) {
            size_t nTake = std::min(nRun - i, nCap - nOut);
            if (nOut != i) {
                std::memmove(d + nOut, d + i, nTake);
            }
            nOut += nTake;
            if (nTake < nRun - i) {
                bCut = true;
                break;
            }
            bBlankRun = false;
            i = nRun;
            continue;
        }
        char32_t c;
        const int nLen = DecodeUtf8Char(p + i, n - i, c); // well-formed now: nLen > 0
        i += static_cast<size_t>(nLen);
        if (c == '\r') {
            if (i < n && p[i] == '\n') {
                ++i;
            }
            c = '\n';
        } else if (c == '\f' || c == '\v' || c == 0x2028 || c == 0x2029 || c == 0x85) {
            c = '\n';
        } else if (c == 0xFEFF) {
            continue;
        }
        bool bControl = (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c < 0xA0);
        if (bControl) {
            if (!bBlankRun && !put(' ')) {
                bCut = true;
                break;
            }
            bBlankRun = true;
            continue;
        }
        bBlankRun = false;
        if (!put(c)) {
            bCut = true;
            break;
        }
    }
    while (nOut > 0 && (d[nOut - 1] == ' ' || d[nOut - 1] == '\n' || d[nOut - 1] == '\t')) {
        --nOut;
    }
    sText.resize(nOut);
    return bCut;
}

bool IsBlank(std::string_view s)
{
    for (char ch : s) {
        if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r' && ch != '\f' && ch != '\v') {
            return false;
        }
    }
    return true;
}

} // namespace zu::extract_detail
