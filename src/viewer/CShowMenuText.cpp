// The "Show..." menu's generated texts.
#include "viewer/CShowMenuText.h"

#include "base/text/ZuText.h"
#include "base/util/CFileChecksum.h"
#include "base/util/CFormatNumeric.h"
#include "viewer/ZuViewerTypes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>

namespace zu::viewer {

// Builds the texts and look-up tables behind the menu: file properties, checksum results, word
// counts and text statistics. For a checksum, HashSettingFor maps the command id to an algorithm
// and label, MakeChecksumLines turns the outcome of the hash into a CChecksumLines, and
// BuildFileProperties can print those lines above the properties block. ShowItemEnabled consults
// the same hash table, so the two agree on which ids are checksums. The functions share no
// changing state; their tables are constant.
std::string PropertiesSizeText(int64_t nBytes)
{
    const double dKB = static_cast<double>(nBytes) / 1024.0;
    std::string s = CFormatNumeric::SmartSize(dKB, 2);
    // Larger sizes come back in another unit, so the whole kilobytes are added: 3145728 bytes are
    // 3072 KB. The bracket follows the size without a space.
    if (s.find("KB") == std::string::npos) {
        s += fmt::format("({} KB)", CFormatNumeric::Format_d(dKB, 0));
    }
    return s;
}

std::string PropertiesTime(std::time_t t)
{
    // localtime_r fills the caller's own struct, whereas localtime would share a static one
    // between callers.
    std::tm tm{};
    localtime_r(&t, &tm);
    char sz[128];
    // strftime returns 0 when the text does not fit and leaves the buffer's contents unspecified;
    // building the string from n characters then gives an empty one.
    const std::size_t n = std::strftime(sz, sizeof sz, "%x %X", &tm);
    return std::string(sz, n);
}

std::string BuildFileProperties(const std::string& sFolder, const std::string& sName, bool bNoChecksum,
                                const CChecksumLines* pChecksum)
{
    // The two are joined as they are, so sFolder has to end with its separator.
    const std::string sPath = sFolder + sName;
    struct statx stx
    {
    };
    // With flags 0 a symbolic link is followed, so the size and times are those of its target. Any
    // failure, a missing file included, ends in the same message.
    if (statx(AT_FDCWD, sPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        return "File is locked: " + sPath;
    }
    std::string sChecksum;
    if (pChecksum != nullptr) {
        if (bNoChecksum || pChecksum->sResult.empty()) {
            sChecksum = pChecksum->sResult;
        } else {
            const double dMB = static_cast<double>(stx.stx_size) / 1048576.0;
            // dSeconds is 0 in a default CChecksumLines, so this floor keeps the division below
            // finite. 10 MB in 0.5 seconds give 20MB per second.
            const double dSec = pChecksum->dSeconds > 0.00001 ? pChecksum->dSeconds : 0.00001;
            sChecksum = fmt::format(" {}\r\n {} ({}MB per second)\r\n {}\r\n {}\r\n\r\n", pChecksum->sResult,
                                    pChecksum->sDuration, static_cast<int64_t>(dMB / dSec), pChecksum->sTime,
                                    pChecksum->sReference);
        }
    }
    // The kernel sets a bit in stx_mask only for a field it has filled in, so asking for
    // STATX_BTIME above does not guarantee a birth time.
    const std::time_t tCreated = (stx.stx_mask & STATX_BTIME) != 0 ? stx.stx_btime.tv_sec : stx.stx_ctime.tv_sec;
    return fmt::format("\r\n{} Filename:  {}\r\n Path:         {}\r\n Size:         {}\r\n\r\n Created    {}\r\n"
                       " Modified   {}\r\n Accessed   {}\r\n\r\n",
                       sChecksum, sName, sFolder, PropertiesSizeText(static_cast<int64_t>(stx.stx_size)),
                       PropertiesTime(tCreated), PropertiesTime(stx.stx_mtime.tv_sec),
                       PropertiesTime(stx.stx_atime.tv_sec));
}

} // namespace zu::viewer

namespace zu::viewer {

const std::vector<CShowMenuItem>& ShowMenuItems()
{
    // Built on the first call and kept for the rest of the run, so the returned reference and the
    // caption pointers stay valid.
    static const std::vector<CShowMenuItem> s_arr = {
        {"Analysis", kShowLinesFrequency, "Lines.Frequency"},
        {"Analysis", kShowWordsFrequency, "Words.Frequency"},
        {"Analysis", kShowTextStatistics, "Text.Statistics"},
        {"Checksum", kShowVerify, "Verify..."},
        {"Checksum", kShowCrc32, "CRC32"},
        {"Checksum", kShowGost, "GOST"},
        {"Checksum", kShowMd2, "MD2"},
        {"Checksum", kShowMd4, "MD4"},
        {"Checksum", kShowMd5, "MD5"},
        {"Checksum", kShowSha1, "SHA1"},
        {"Checksum", kShowSha2, "SHA2"},
        {"Checksum", kShowSha2_256, "SHA2-256"},
        {"Checksum", kShowSha2_384, "SHA2-384"},
        {"Checksum", kShowSha2_512, "SHA2-512"},
        {"File Text", kShowLower, "Case.MakeLower"},
        {"File Text", kShowRandomCase, "Case.MakeRandom"},
        {"File Text", kShowUpper, "Case.MakeUpper"},
        {"File Text", kShowReverse, "Text.ReverseCharacters"},
        {"File Text", kShowReverseByLine, "Text.ReverseCharactersByLine"},
        {"File Text", kShowSortLines, "Lines.SortAlphabetical"},
        {"File Text", kShowPirate, "Pirate.Speak"},
        {"", kShowProperties, "File Properties"},
    };
    return s_arr;
}

bool ShowItemEnabled(int nId, int nLoader)
{
    const bool bText = nLoader != kLoaderNone && nLoader != kLoaderMedia;
    // Going through HashSettingFor means that a checksum added to its table is enabled here
    // without a further change. The verify command has no entry there and is named separately.
    return bText || HashSettingFor(nId) != nullptr || nId == kShowVerify || nId == kShowProperties;
}

std::string ShowItemCaption(int nId)
{
    // The menu row of kShowSha2 reads "SHA2", but a caption asked for by id comes out as
    // "SHA2-256" for both ids.
    if (nId == kShowSha2) {
        nId = kShowSha2_256;
    }
    for (const auto& item : ShowMenuItems()) {
        if (item.nId == nId) {
            return item.pszCaption;
        }
    }
    return {};
}

const CHashSetting* HashSettingFor(int nId)
{
    // Callers get a pointer into this static table, so it stays valid after the return and must
    // not be freed.
    static const struct
    {
        int nId;
        CHashSetting hash;
    } s_arr[] = {
        {kShowCrc32,
         {CFileChecksum::kCrc32, "CRC32 Checksum", "https://en.wikipedia.org/wiki/Cyclic_redundancy_check"}},
        {kShowGost, {CFileChecksum::kGost, "GOST Checksum", "https://en.wikipedia.org/wiki/GOST_(hash_function)"}},
        {kShowMd2, {CFileChecksum::kMd2, "MD2 Checksum", "https://en.wikipedia.org/wiki/MD2_(hash_function)"}},
        {kShowMd4, {CFileChecksum::kMd4, "MD4 Checksum", "https://en.wikipedia.org/wiki/MD4"}},
        {kShowMd5, {CFileChecksum::kMd5, "MD5 Checksum", "https://en.wikipedia.org/wiki/MD5"}},
        {kShowSha1, {CFileChecksum::kSha1, "SHA1 Checksum", "https://en.wikipedia.org/wiki/SHA-1"}},
        {kShowSha2, {CFileChecksum::kSha256, "SHA2-256 Checksum", "https://en.wikipedia.org/wiki/SHA-2"}},
        {kShowSha2_256, {CFileChecksum::kSha256, "SHA2-256 Checksum", "https://en.wikipedia.org/wiki/SHA-2"}},
        {kShowSha2_384, {CFileChecksum::kSha384, "SHA2-384 Checksum", "https://en.wikipedia.org/wiki/SHA-2"}},
        {kShowSha2_512, {CFileChecksum::kSha512, "SHA2-512 Checksum", "https://en.wikipedia.org/wiki/SHA-2"}},
    };
    for (const auto& e : s_arr) {
        if (e.nId == nId) {
            return &e.hash;
        }
    }
    return nullptr;
}

std::string SourceTabName(const std::string& sTabName)
{
    // Without "->" find returns npos and substr takes the whole name. A chained name such as
    // "a.txt->MD5->SHA1" is cut at the first arrow.
    return sTabName.substr(0, sTabName.find("->"));
}

CChecksumLines MakeChecksumLines(const CHashSetting& hash, std::string sDigest, bool bCancelled,
                                 const std::string& sProvided, double dSeconds, std::time_t tNow)
{
    CChecksumLines lines;
    lines.dSeconds = std::max(dSeconds, 0.00001);
    lines.sReference = std::string("Checksum information: ") + hash.pszReference;
    // Tested first, so a cancelled run reports the cancellation even if a digest was passed in,
    // and its duration and time lines stay empty.
    if (bCancelled) {
        sDigest = "Canceled by user";
    } else if (!sDigest.empty()) {
        lines.sDuration = "Calculation Duration:  " + CFormatNumeric::Format_d(lines.dSeconds, 3) + " seconds";
        lines.sTime = "Calculation Performed: " + PropertiesTime(tNow);
    } else {
        sDigest = "Could not calculate locked File";
    }
    if (sProvided.empty()) {
        // The result brings its own line end; BuildFileProperties adds another in its full form,
        // which leaves an empty line below the result.
        lines.sResult = fmt::format("{}: {}\r\n", hash.pszLabel, sDigest);
    } else if (CFileChecksum::Matches(sProvided, sDigest)) {
        lines.sResult = fmt::format("Checksum Verify: PASS\r\n   {}: {}\r\n", hash.pszLabel, sDigest);
    } else {
        lines.sResult = fmt::format("Checksum Verify: FAIL\r\n   Provided  -->\t{}: {}\r\n   Actual  -->\t{}: {}\r\n",
                                    hash.pszLabel, sProvided, hash.pszLabel, sDigest);
    }
    return lines;
}

std::string WordFrequencyText(const CFullTextIndexer::WordMap& mapWords)
{
    // Holds pointers into mapWords instead of copies of the words, so the map must stay unchanged
    // until the text is built.
    std::vector<std::pair<int, const std::string*>> arr;
    arr.reserve(mapWords.size());
    for (const auto& [sKey, entry] : mapWords) {
        // An entry without a sCase spelling is shown by its key. The loop binds by reference, so
        // &sKey points at the map's own string and not at a temporary.
        arr.emplace_back(entry.nCount, entry.sCase.empty() ? &sKey : &entry.sCase);
    }
    // Ties are ordered by byte value, not by a locale: with equal counts "Zoo" comes before
    // "apple".
    std::sort(arr.begin(), arr.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : *a.second < *b.second;
    });
    std::string s;
    s.reserve(1024);
    for (const auto& [nCount, pWord] : arr) {
        s += fmt::format("{}-{}\r\n", nCount, *pWord);
    }
    return s;
}

// Counts everything in one pass over the UTF-8 bytes. For "a\n\nb" it finds 3 lines, 1 empty line,
// 2 words and a longest line of 1.
std::string TextStatistics(const std::string& sText)
{
    // A text that is not empty starts with one line, and a line feed adds another only when
    // something follows it, so "a\nb\n" has 2 lines.
    int64_t nChars = 0, nNonBlank = 0, nWords = 0, nLines = sText.empty() ? 0 : 1, nEmptyLines = 0;
    int64_t nLineLen = 0, nLongest = 0;
    bool bInWord = false;
    for (std::size_t i = 0; i < sText.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(sText[i]);
        // Continuation bytes have the form 10xxxxxx; skipping them counts a character once, by its
        // lead byte: the two bytes C3 A9 add one.
        if ((c & 0xC0) == 0x80) {
            continue; // inside a UTF-8 character
        }
        // Carriage returns are neither characters nor line ends here, so "\r\n" is a single break
        // and a line holding only "\r" is empty.
        if (c == '\r') {
            continue;
        }
        if (c == '\n') {
            nEmptyLines += nLineLen == 0 ? 1 : 0;
            nLongest = std::max(nLongest, nLineLen);
            nLineLen = 0;
            bInWord = false;
            if (i + 1 < sText.size()) {
                ++nLines;
            }
            continue;
        }
        ++nChars;
        ++nLineLen;
        // Only these ASCII characters are blanks; a no-break space counts as a non-blank character
        // and does not split a word.
        const bool bBlank = c == ' ' || c == '\t' || c == '\f' || c == '\v';
        if (!bBlank) {
            ++nNonBlank;
            // A word is a run of non-blanks and is counted at its first character, so "a-b c" has
            // two words.
            if (!bInWord) {
                ++nWords;
            }
        }
        bInWord = !bBlank;
    }
    // Reached when the text goes on after its last line feed with nothing that counts, as in
    // "a\n\r": the second line has been counted and is empty.
    if (nLineLen == 0 && !sText.empty() && sText.back() != '\n') {
        ++nEmptyLines;
    }
    // A last line without a line feed has not been compared in the loop yet.
    nLongest = std::max(nLongest, nLineLen);
    return fmt::format(
        "\r\n Characters:                 {}\r\n Characters (no blanks):     {}\r\n Words:                      {}"
        "\r\n Lines:                      {}\r\n Empty lines:                {}\r\n Longest line (characters): {}\r\n",
        nChars, nNonBlank, nWords, nLines, nEmptyLines, nLongest);
}

std::string UpperText(const std::string& sText)
{
    // The zu:: qualifier is needed: inside this namespace a plain UpperText would call this
    // function again without end.
    return zu::UpperText(sText); // UTF-8 to UTF-8, without a UTF-16 copy of the text
}

} // namespace zu::viewer
