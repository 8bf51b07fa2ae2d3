// The text engine: conversions and the line-frequency analysis.
#include "base/text/CTextConvert.h"
#include "platform/ZuRegularFile.h"

#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

using CountMap = std::unordered_map<std::string, int>;
using LabelMap = std::unordered_map<std::string, std::string>;

constexpr std::string_view kWhite = " \t\r\n\v\f";
constexpr std::size_t kBuckets = 100003;
constexpr int64_t kProgressEveryMs = 40;

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string UpperAscii(std::string_view s)
{
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), AsciiUpper);
    return r;
}

std::string LowerAscii(std::string_view s)
{
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), AsciiLower);
    return r;
}

// Every sFrom becomes sTo, left to right, in one pass over s (replacing where each stands moved the rest of
// the text each time: a text of many matches took quadratic time).
void ReplaceAll(std::string& s, std::string_view sFrom, std::string_view sTo)
{
    if (sFrom.empty()) {
        return;
    }
    std::size_t nPos = s.find(sFrom);
    if (nPos == std::string::npos) {
        return;
    }
    std::string r;
    r.reserve(s.size());
    std::size_t nFrom = 0;
    for (; nPos != std::string::npos; nPos = s.find(sFrom, nFrom)) {
        r.append(s, nFrom, nPos - nFrom);
        r.append(sTo);
        nFrom = nPos + sFrom.size();
    }
    r.append(s, nFrom, std::string::npos);
    s.swap(r);
}

// Calls fn(line) for every line of a text: cut at LF, CR LF and CR; the rest after the last break is a
// line when not empty. Nothing is kept per line.
template <typename Fn> void ForEachLine(std::string_view s, Fn fn)
{
    std::size_t nStart = 0;
    while (nStart < s.size()) {
        const std::size_t nBreak = s.find_first_of("\r\n", nStart);
        if (nBreak == std::string_view::npos) {
            fn(s.substr(nStart));
            return;
        }
        fn(s.substr(nStart, nBreak - nStart));
        nStart = nBreak + (s[nBreak] == '\r' && nBreak + 1 < s.size() && s[nBreak + 1] == '\n' ? 2 : 1);
    }
}

std::string_view TrimView(std::string_view s)
{
    const std::size_t nFirst = s.find_first_not_of(kWhite);
    if (nFirst == std::string_view::npos) {
        return {};
    }
    return s.substr(nFirst, s.find_last_not_of(kWhite) - nFirst + 1);
}

// Where sUpperToken (upper-cased ASCII) first stands in s, ASCII letters compared without case; npos when
// nowhere. s is not copied.
std::size_t FindNoCase(std::string_view s, std::string_view sUpperToken)
{
    if (sUpperToken.empty()) {
        return 0;
    }
    if (sUpperToken.size() > s.size()) {
        return std::string_view::npos;
    }
    for (std::size_t i = 0; i + sUpperToken.size() <= s.size(); ++i) {
        std::size_t j = 0;
        while (j < sUpperToken.size() && AsciiUpper(s[i + j]) == sUpperToken[j]) {
            ++j;
        }
        if (j == sUpperToken.size()) {
            return i;
        }
    }
    return std::string_view::npos;
}

// a and b compared as their ASCII lower-case forms, byte by byte (as unsigned): < 0, 0 or > 0.
int CompareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Byte offsets of the characters of s, with s.size() at the end.
std::vector<std::size_t> CharStarts(std::string_view s)
{
    std::vector<std::size_t> arr;
    arr.reserve(s.size() + 1);
    std::size_t nPos = 0;
    while (nPos < s.size()) {
        arr.push_back(nPos);
        std::size_t nLen = 1;
        zu::Utf8DecodeAt(s, nPos, nLen);
        nPos += std::max<std::size_t>(nLen, 1);
    }
    arr.push_back(s.size());
    return arr;
}

// The text without its first nChars characters.
std::string_view DropChars(std::string_view s, std::size_t nChars)
{
    return s.substr(zu::CharPrefix(s, nChars).size());
}

// Every run of asterisks becomes one.
void CollapseStars(std::string& s)
{
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        if (c == '*' && !r.empty() && r.back() == '*') {
            continue;
        }
        r.push_back(c);
    }
    s.swap(r);
}

void MaskDigits(std::string& s)
{
    bool bAny = false;
    for (char& c : s) {
        if (c >= '0' && c <= '9') {
            c = '*';
            bAny = true;
        }
    }
    if (bAny) {
        CollapseStars(s);
    }
}

// The last nChars characters become "x", never the first character of the line.
void MaskRight(std::string& s, int nChars)
{
    const std::vector<std::size_t> arrStarts = CharStarts(s);
    const std::size_t nCount = arrStarts.size() - 1;
    if (nCount < 2) {
        return;
    }
    const std::size_t nKeep = std::max<std::size_t>(1, nCount > static_cast<std::size_t>(nChars) ? nCount - nChars : 1);
    s.resize(arrStarts[nKeep]);
    s.append(nCount - nKeep, 'x');
}

// The report is cut at the last line break before nCapMB megabytes, with a line that says so.
void CapReport(std::string& s, int nCapMB)
{
    if (nCapMB <= 0) {
        return;
    }
    const std::size_t nCap = static_cast<std::size_t>(nCapMB) * 1024 * 1024;
    if (s.size() <= nCap) {
        return;
    }
    std::size_t nCut = s.rfind('\n', nCap);
    if (nCut == std::string::npos) {
        nCut = zu::CharPrefix(std::string_view(s).substr(0, nCap), nCap).size();
    } else {
        ++nCut;
    }
    s.resize(nCut);
    s += fmt::format("\n[The report was cut at {} MB]\n", nCapMB);
}

// A counted line: its text where it is kept (a key of the count table, or the tally's buffer).
struct Entry
{
    std::string_view sLine;
    int nCount = 0;
};

bool MoreFrequent(const Entry& a, const Entry& b)
{
    return a.nCount != b.nCount ? a.nCount > b.nCount : a.sLine < b.sLine;
}

// The lines counted at least nMinCount times, the most frequent first, equal counts by line.
std::vector<Entry> SortedEntries(const CountMap& map, int nMinCount)
{
    std::vector<Entry> arr;
    arr.reserve(map.size());
    for (const auto& [sLine, nCount] : map) {
        if (nCount >= nMinCount) {
            arr.push_back({sLine, nCount});
        }
    }
    std::sort(arr.begin(), arr.end(), MoreFrequent);
    return arr;
}

// The lines of one text counted without a table entry per line: each is appended to one buffer and
// remembered by its place (8 bytes), and sorting the places brings equal lines together. A count table
// took some 60 bytes a distinct line and a copy of each for the sorted list: 20 times a text of short
// distinct lines. Used while the buffer stays below 4 GB (Fits).
class LineTally
{
public:
    static bool Fits(std::size_t nTextBytes) { return nTextBytes < UINT32_MAX / 4; }
    void Add(std::string_view s)
    {
        m_arrLines.push_back({static_cast<uint32_t>(m_sBuffer.size()), static_cast<uint32_t>(s.size())});
        m_sBuffer.append(s);
    }
    // Room for the lines of sText that hold something (a break after a byte that is not one of the
    // breaks sBreaks) and for their bytes: empty lines take none.
    void Reserve(std::string_view sText, std::string_view sBreaks)
    {
        std::size_t nLines = 1;
        std::size_t nBytes = 0;
        for (std::size_t i = 0; i < sText.size(); ++i) {
            const bool bBreak = sBreaks.find(sText[i]) != std::string_view::npos;
            nBytes += bBreak ? 0 : 1;
            nLines += bBreak && i > 0 && sBreaks.find(sText[i - 1]) == std::string_view::npos ? 1 : 0;
        }
        m_arrLines.reserve(nLines);
        m_sBuffer.reserve(nBytes);
    }
    // The distinct lines counted at least nMinCount times, as SortedEntries gives them; they point into
    // this object. nDistinct receives the number of distinct lines.
    std::vector<Entry> Sorted(int nMinCount, std::size_t& nDistinct)
    {
        const std::string_view s(m_sBuffer);
        const auto fnLine = [&](const Span& span) { return s.substr(span.nStart, span.nLen); };
        std::sort(m_arrLines.begin(), m_arrLines.end(),
                  [&](const Span& a, const Span& b) { return fnLine(a) < fnLine(b); });
        nDistinct = 0;
        for (std::size_t i = 0; i < m_arrLines.size(); ++i) {
            nDistinct += i == 0 || fnLine(m_arrLines[i]) != fnLine(m_arrLines[i - 1]) ? 1 : 0;
        }
        // The runs of equal lines shrink to their first place and count, in the same array.
        std::size_t nOut = 0;
        std::vector<int> arrCounts;
        arrCounts.reserve(nDistinct);
        for (std::size_t i = 0; i < m_arrLines.size(); ++i) {
            if (i > 0 && fnLine(m_arrLines[i]) == fnLine(m_arrLines[nOut - 1])) {
                ++arrCounts.back();
                continue;
            }
            m_arrLines[nOut++] = m_arrLines[i];
            arrCounts.push_back(1);
        }
        m_arrLines.resize(nOut);
        m_arrLines.shrink_to_fit();
        std::size_t nKept = 0;
        for (int n : arrCounts) {
            nKept += n >= nMinCount ? 1 : 0;
        }
        std::vector<Entry> arr;
        arr.reserve(nKept);
        for (std::size_t i = 0; i < nOut; ++i) {
            if (arrCounts[i] >= nMinCount) {
                arr.push_back({fnLine(m_arrLines[i]), arrCounts[i]});
            }
        }
        std::sort(arr.begin(), arr.end(), MoreFrequent);
        return arr;
    }

private:
    struct Span
    {
        uint32_t nStart;
        uint32_t nLen;
    };
    std::string m_sBuffer;
    std::vector<Span> m_arrLines;
};

std::string EntryText(const Entry& e, bool bShowCount, bool bCountFirst, bool bAlwaysPlural)
{
    if (!bShowCount) {
        return std::string(e.sLine);
    }
    if (bCountFirst) {
        return fmt::format("{}-{}", e.nCount, e.sLine);
    }
    return fmt::format("{} ({} time{})", e.sLine, e.nCount, (e.nCount == 1 && !bAlwaysPlural) ? "" : "s");
}

// ---- Pirate speak

struct PirateWord
{
    std::vector<std::string_view> arrWords;
    // The replacement for n mod arrVariants.size() == i is arrVariants[i].
    std::vector<std::string_view> arrVariants;
};

const std::unordered_map<std::string, const PirateWord*>& PirateTable()
{
    static const std::vector<PirateWord> s_arrWords = {
        {{"hi", "hello"}, {"ahoy"}},
        {{"sorry", "forgive", "appologize"}, {"arrr", "avast"}},
        {{"somebody", "person", "mr", "sir", "him", "anyone", "anybody", "he"},
         {"captain", "matey", "young squallmoot", "mast'r crannet", "ole long quillock"}},
        {{"her", "she"}, {"lady", "beauty"}},
        {{"where"}, {"whar be"}},
        {{"is"}, {"be"}},
        {{"to"}, {"t'"}},
        {{"the"},
         {"thar", "th'", "th' dubloon'y", "th' crow of mast", "th' red sail", "th' kin' of sails folk",
          "th' maty of arrgs'n'butter", "th' cumber an' bitters"}},
        {{"hurt"}, {"'urt"}},
        {{"a"}, {"a scurvy", "a briny"}},
        {{"near", "soon", "close"}, {"swab'd deck", "broadside", "sail'clothe an' timber"}},
        {{"far"}, {"fore mast", "leagues"}},
        {{"explain", "understand", "know"}, {"know ye", "be"}},
        {{"nice", "soft"}, {"beauty", "comely"}},
        {{"had", "was"}, {"was a wee weasel'", "'ad", "thar madien", "arr matey"}},
        {{"good", "fantastic", "kind", "fun", "excellent", "warm", "sunny", "happy"},
         {"treasures of cav'erns'", "grog-filled", "red'ist of rubies", "gold of dubloonies", "fair'ist of ladies",
          "gold of me plunder", "lively livin'"}},
        {{"restroom", "bathroom"}, {"poop deck", "head"}},
        {{"restaurant", "diner", "dinner"}, {"galley deck", "galley"}},
        {{"force", "make", "vote"}, {"me bed", "thar be", "'ave to"}},
        {{"hotel", "apartment", "home", "house"}, {"me bed", "fleabag inn", "galleon"}},
        {{"store", "city", "grocery", "world", "shop"},
         {"Skull & Scuppers", "market", "thar Whe'lhouse", "whale wall"}},
        {{"leader", "official", "president", "general", "mayor"},
         {"thar goven'r", "thar king", "thar mag'istrate", "yar lassie madien,", "thar goven'r"}},
        {{"bank", "money", "fund", "value", "doller"}, {"doubloonies", "buried trasure", "me plunder"}},
        {{"both", "our", "same"}, {"winter 'n wunter", "scupper 'n gizzard", "plunder n' lassie", "brine 'n blizz'rd"}},
        {{"like"}, {"hankerin", "be needing"}},
        {{"find", "look"}, {"be seein'", "come across"}},
        {{"doing", "feeling"}, {"be feelin'", "doin'"}},
        {{"my"}, {"me"}},
        {{"this"}, {"this 'ere"}},
        {{"me"}, {"my"}},
        {{"drink"}, {"swill"}},
        {{"your"}, {"yer"}},
        {{"for"}, {"fer"}},
        {{"and"}, {"an'", "'n", "n'n"}},
        {{"not", "never", "no", "none"}, {"none gold nor plundar", "ne'er", "nah", "none silver", "none wantin'"}},
        {{"going", "thinking", "hearing", "believing", "listening"}, {"cares not", "bound", "conceal", "she bellow"}},
        {{"you"}, {"yar", "ye"}},
        {{"of"}, {"o'"}},
        {{"have"}, {"'ave'"}},
        {{"word"}, {"speak"}},
        {{"two"}, {"deuce"}},
        {{"people"}, {"we pirates"}},
        {{"possible"}, {"spot on"}},
        {{"old"}, {"barnacle-covered"}},
        {{"abandon", "forget", "bring", "leave", "think", "believe", "hear", "transform"},
         {"chew thar salt'y sea bass", "maroon", "walk th' plank", "shiv'r me timbers", "skewer yar gizard",
          "shipmate thar sees af'ar", "pound thar plundar"}},
    };
    static const std::unordered_map<std::string, const PirateWord*> s_map = [] {
        std::unordered_map<std::string, const PirateWord*> map;
        for (const PirateWord& w : s_arrWords) {
            for (std::string_view s : w.arrWords) {
                map.emplace(std::string(s), &w);
            }
        }
        return map;
    }();
    return s_map;
}

std::string PirateWordFor(std::string_view sWord, std::size_t n)
{
    // Longer than every word of the table: no lower-case copy is made to look it up.
    constexpr std::size_t kLongestTableWord = 16;
    if (sWord.size() <= kLongestTableWord) {
        const auto& map = PirateTable();
        auto it = map.find(LowerAscii(sWord));
        if (it != map.end()) {
            const auto& arr = it->second->arrVariants;
            return std::string(arr[n % arr.size()]);
        }
    }
    std::string s(sWord);
    ReplaceAll(s, "fail", "scup'");
    ReplaceAll(s, "ing", "in'");
    ReplaceAll(s, "ment", "'in");
    ReplaceAll(s, "tion", "n'in");
    ReplaceAll(s, "it", "ar");
    ReplaceAll(s, "mor", "m'r");
    ReplaceAll(s, "day", "d'y");
    switch (n % 3) {
    case 1:
        ReplaceAll(s, "er", "r");
        break;
    case 2:
        ReplaceAll(s, "er", "'r");
        break;
    default:
        ReplaceAll(s, "r", "ree");
        break;
    }
    ReplaceAll(s, "right", "writ");
    return s;
}

} // namespace

// ---- Conversions

void CTextConvert::PirateSpeak(const std::string& text, std::string& out)
{
    constexpr std::string_view kDelims = " ,.;";
    out.clear();
    out.reserve(text.size() * 2);
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && kDelims.find(text[i]) != std::string_view::npos) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const std::size_t nStart = i;
        while (i < n && kDelims.find(text[i]) == std::string_view::npos) {
            ++i;
        }
        // The word is read where it stands: a text without delimiters is one word, and is not copied twice.
        const std::string_view sWord = std::string_view(text).substr(nStart, i - nStart);
        const std::size_t nSel = nStart + sWord.size() + 1;
        const auto fnLower = [](char c) { return c >= 'a' && c <= 'z'; };
        const bool bAllCaps = std::none_of(sWord.begin(), sWord.end(), fnLower);
        const bool bCapital = !bAllCaps && !fnLower(sWord[0]);
        std::string sRepl = PirateWordFor(sWord, nSel);
        if (bAllCaps) {
            std::transform(sRepl.begin(), sRepl.end(), sRepl.begin(), AsciiUpper);
        } else if (bCapital && !sRepl.empty()) {
            sRepl[0] = AsciiUpper(sRepl[0]);
        }
        out += sRepl;
        if (i < n) {
            out += text[i]; // the delimiter that ended the word; the rest of its run is skipped
            ++i;
        }
    }
    ReplaceAll(out, " as a ", " yar's bae ");
}

void CTextConvert::ReverseCharacters(std::string& text, bool bByLine)
{
    if (!bByLine) {
        zu::ReverseTextInPlace(text);
        return;
    }
    // In place: each line moves down to where the text written so far ends (a line break of two bytes
    // becomes one, so it never moves up), turns round there and gets its LF; nothing is copied aside.
    std::size_t nWrite = 0;
    std::size_t nStart = 0;
    while (nStart < text.size()) {
        const std::size_t nBreak = text.find_first_of("\r\n", nStart);
        const std::size_t nEnd = nBreak == std::string::npos ? text.size() : nBreak;
        const std::size_t nLen = nEnd - nStart;
        if (nWrite != nStart) {
            std::copy(text.begin() + static_cast<std::ptrdiff_t>(nStart),
                      text.begin() + static_cast<std::ptrdiff_t>(nEnd),
                      text.begin() + static_cast<std::ptrdiff_t>(nWrite));
        }
        zu::ReverseTextInPlace(text, nWrite, nLen);
        nWrite += nLen;
        if (nBreak == std::string::npos) {
            break;
        }
        const bool bCrLf = text[nBreak] == '\r' && nBreak + 1 < text.size() && text[nBreak + 1] == '\n';
        text[nWrite++] = '\n';
        nStart = nBreak + (bCrLf ? 2 : 1);
    }
    text.resize(nWrite);
}

void CTextConvert::MakeRandomCase(std::string& text)
{
    std::size_t nPos = 0;
    std::size_t j = 0;
    while (nPos < text.size()) {
        std::size_t nLen = 1;
        zu::Utf8DecodeAt(text, nPos, nLen);
        char& c = text[nPos];
        if (j % 2 == 1) {
            if (c >= 'a' && c <= 'z') {
                c = AsciiUpper(c);
            } else if (c >= 'A' && c <= 'Z') {
                c = AsciiLower(c);
            }
        }
        nPos += std::max<std::size_t>(nLen, 1);
        ++j;
    }
}

namespace {

// SortLines with the places of the lines as T (32 bits while the text is below 4 GB).
template <typename T> void SortLinesAs(std::string& text)
{
    // Each kept line is its place in the text, 2 T (a line of one character with its break takes 2 bytes):
    // no copy of a line, no key beside it. Equal lines keep their order: the earlier place sorts first.
    struct Span
    {
        T nStart;
        T nLen;
    };
    const std::string_view s(text);
    std::size_t nLines = 0;
    ForEachLine(s, [&](std::string_view sLine) { nLines += TrimView(sLine).empty() ? 0 : 1; });
    std::vector<Span> arr;
    arr.reserve(nLines);
    std::size_t nOut = 1;
    ForEachLine(s, [&](std::string_view sLine) {
        const std::string_view sKept = TrimView(sLine);
        if (!sKept.empty()) {
            arr.push_back({static_cast<T>(sKept.data() - s.data()), static_cast<T>(sKept.size())});
            nOut += sKept.size() + 5;
        }
    });
    std::sort(arr.begin(), arr.end(), [&](const Span& a, const Span& b) {
        const int n = CompareNoCase(s.substr(a.nStart, a.nLen), s.substr(b.nStart, b.nLen));
        return n != 0 ? n < 0 : a.nStart < b.nStart;
    });
    std::string out;
    out.reserve(nOut);
    for (const Span& span : arr) {
        out += "    ";
        out.append(s.substr(span.nStart, span.nLen));
        out += '\n';
    }
    out += '\n';
    text.swap(out);
}

} // namespace

void CTextConvert::SortLines(std::string& text)
{
    if (text.size() < UINT32_MAX) {
        SortLinesAs<uint32_t>(text);
    } else {
        SortLinesAs<std::size_t>(text);
    }
}

void CTextConvert::EatLines(std::string& text, int nMode, const std::string& sToken, bool bAfter)
{
    const std::string sUpperToken = UpperAscii(sToken);
    std::string out;
    out.reserve(text.size() + 2);
    ForEachLine(text, [&](std::string_view sLine) {
        std::string_view sKept;
        if (nMode == 0) {
            sKept = TrimView(sLine);
        } else if (sUpperToken.empty()) {
            sKept = DropChars(sLine, 1);
        } else {
            const std::size_t p = FindNoCase(sLine, sUpperToken);
            if (p == std::string_view::npos) {
                sKept = sLine;
            } else if (bAfter) {
                sKept = sLine.substr(0, p + sUpperToken.size());
            } else {
                sKept = sLine.substr(p);
            }
        }
        if (!sKept.empty()) {
            out += sKept;
            out += '\n';
        }
    });
    out += '\n';
    text.swap(out);
}

void CTextConvert::DeleteLines(std::string& text, const std::string& sToken, bool bHaving)
{
    const std::string sUpperToken = UpperAscii(sToken);
    std::string out;
    out.reserve(text.size() + 2);
    ForEachLine(text, [&](std::string_view sLine) {
        const bool bHas = FindNoCase(sLine, sUpperToken) != std::string_view::npos;
        if (bHas != bHaving) {
            out += sLine;
            out += '\n';
        }
    });
    out += '\n';
    text.swap(out);
}

namespace {

bool IsWordBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// DistinctWords over the lower-cased text, each word remembered by where it starts, as T.
template <typename T> std::size_t DistinctWordsAs(std::string_view s)
{
    const auto fnWord = [&](T nStart) {
        std::size_t nEnd = nStart;
        while (nEnd < s.size() && !IsWordBlank(s[nEnd])) {
            ++nEnd;
        }
        return s.substr(nStart, nEnd - nStart);
    };
    std::size_t nWords = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        nWords += !IsWordBlank(s[i]) && (i == 0 || IsWordBlank(s[i - 1])) ? 1 : 0;
    }
    std::vector<T> arrStarts;
    arrStarts.reserve(nWords);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!IsWordBlank(s[i]) && (i == 0 || IsWordBlank(s[i - 1]))) {
            arrStarts.push_back(static_cast<T>(i));
        }
    }
    std::sort(arrStarts.begin(), arrStarts.end(), [&](T a, T b) { return fnWord(a) < fnWord(b); });
    std::size_t nDistinct = 0;
    for (std::size_t i = 0; i < arrStarts.size(); ++i) {
        nDistinct += i == 0 || fnWord(arrStarts[i]) != fnWord(arrStarts[i - 1]) ? 1 : 0;
    }
    return nDistinct;
}

} // namespace

std::size_t CTextConvert::DistinctWords(std::string_view sText)
{
    // A blank is ASCII, so the words of the lower-case text are the lower-case forms of the text's words
    // (ICU keeps a word's final sigma: its context ends at the blank either way).
    const std::string sLower = zu::LowerText(sText);
    return sLower.size() < UINT32_MAX ? DistinctWordsAs<uint32_t>(sLower) : DistinctWordsAs<std::size_t>(sLower);
}

// ---- Line frequency

struct CTextConvert::Core
{
    explicit Core(const Options& o) : opt(o) {}

    const Options& opt;
    CountMap* pAllLines = nullptr;
    LabelMap* pFirstMatch = nullptr;
    LineTally* pTally = nullptr; // one text's lines go here instead of a count table
    std::stop_token stop;
    const ProgressFn* pProgress = nullptr;
    double dTotalBytes = 0;
    bool bCancelled = false;

    // One line or record: cleaned, cut to or masked at the inner tokens, then counted.
    void PrepareLine(std::string sLine, const std::string& sLabel, CountMap& own) const
    {
        sLine.erase(std::remove_if(sLine.begin(), sLine.end(), [](char c) { return c == '\n' || c == '\r'; }),
                    sLine.end());
        sLine = zu::Trim(sLine, kWhite);
        if (sLine.empty()) {
            return;
        }
        if (!opt.sInnerStart.empty() && !opt.sInnerEnd.empty()) {
            const std::size_t s = sLine.find(opt.sInnerStart);
            const std::size_t nInner = s == std::string::npos ? s : s + opt.sInnerStart.size();
            const std::size_t e = nInner == std::string::npos ? nInner : sLine.find(opt.sInnerEnd, nInner);
            if (e != std::string::npos && e > nInner) {
                if (opt.bKeepInner) {
                    sLine = sLine.substr(nInner, e - nInner);
                } else {
                    sLine.replace(nInner, e - nInner, "*");
                    CollapseStars(sLine);
                }
            } else if (opt.bKeepInner) {
                sLine.clear();
            }
        }
        if (sLine.empty()) {
            return;
        }
        if (pAllLines != nullptr) {
            if (opt.nMaskRight > 0) {
                MaskRight(sLine, opt.nMaskRight);
            }
            if (++(*pAllLines)[sLine] == 1 && pFirstMatch != nullptr) {
                (*pFirstMatch)[sLine] = sLabel;
            }
        }
        if (pTally != nullptr) {
            pTally->Add(sLine);
        } else {
            ++own[sLine];
        }
    }

    // The cut, filter, digit masking and lower-casing of one piece before PrepareLine.
    void Piece(std::string_view sPiece, bool bTrim, const std::string& sLabel, CountMap& own) const
    {
        if (opt.nSkipChars > -1 && zu::CharCount(sPiece) > static_cast<std::size_t>(opt.nSkipChars)) {
            sPiece = DropChars(sPiece, static_cast<std::size_t>(opt.nSkipChars));
        }
        std::string s = bTrim ? zu::Trim(sPiece, kWhite) : std::string(sPiece);
        if (!opt.sContaining.empty() && s.find(opt.sContaining) == std::string::npos) {
            return;
        }
        if (opt.bMaskDigits) {
            MaskDigits(s);
        }
        if (opt.bLowerCase) {
            s = zu::LowerText(s);
        }
        PrepareLine(std::move(s), sLabel, own);
    }
};

int CTextConvert::CountFrequency(Core& core, const std::string& sText, const std::string& sLabel, std::string& out,
                                 double dFilePercent, const std::string& sProgressLabel)
{
    const Options& opt = core.opt;
    CountMap own;
    // Room for every line of a large text at once; a small text (most files of a run) gets a table of its
    // own size, so that a run over many small files does not clear a large table for each.
    // One text on its own (the text tool, the viewer) is tallied: its memory stays a few times the text's.
    LineTally tally;
    std::size_t nTallied = 0;
    const bool bTally = core.pAllLines == nullptr && !opt.bHeaderOnly && LineTally::Fits(sText.size());
    core.pTally = bTally ? &tally : nullptr;
    if (!bTally) {
        own.reserve(std::min<std::size_t>(kBuckets, sText.size() / 16 + 16));
    } else {
        if (opt.nLineMode == kLines || opt.nLineMode == kLinesLf) {
            tally.Reserve(sText, opt.nLineMode == kLinesLf ? "\n" : "\r\n");
        }
    }
    auto result = [&] {
        return static_cast<int>(core.pAllLines != nullptr ? core.pAllLines->size() : (bTally ? nTallied : own.size()));
    };

    if (opt.bHeaderOnly) {
        const std::size_t p = sText.find(opt.sContaining);
        if (p != std::string::npos) {
            std::string s = sText.substr(0, p + opt.sContaining.size());
            if (opt.bMaskDigits) {
                MaskDigits(s);
            }
            if (opt.bLowerCase) {
                s = zu::LowerText(s);
            }
            core.PrepareLine(std::move(s), sLabel, own);
        }
        return result();
    }

    std::size_t nPrev = 0;
    unsigned nTick = 0;
    // Between pieces: the distance passed, the stop token, and a progress report at most every 40 ms.
    auto step = [&](std::size_t nPos) {
        m_dProcessed += static_cast<double>(nPos - nPrev);
        nPrev = nPos;
        if (core.stop.stop_requested()) {
            core.bCancelled = true;
            return false;
        }
        if (core.pProgress == nullptr || !*core.pProgress || (++nTick & 63) != 0) {
            return true;
        }
        const int64_t nNow = m_fnNowMs();
        if (m_dProcessed > 0 && nNow - m_nLastProgress > kProgressEveryMs) {
            m_nLastProgress = nNow;
            const double dPos = sText.empty() ? 100.0 : static_cast<double>(nPos) * 100.0 / sText.size();
            const double dBar =
                core.dTotalBytes > 0 ? std::min(100.0, m_dProcessed * 100.0 / core.dTotalBytes) : dFilePercent;
            (*core.pProgress)(fmt::format("{}: {:.0f}%", sProgressLabel, dPos), dBar);
        }
        return true;
    };

    const std::string_view s(sText);
    if (opt.nLineMode == kRecords) {
        if (opt.sRecordStart.empty() || opt.sRecordEnd.empty()) {
            return result();
        }
        std::size_t nStart = s.find(opt.sRecordStart);
        while (nStart != std::string_view::npos) {
            const std::size_t e = s.find(opt.sRecordEnd, nStart + opt.sRecordStart.size());
            if (e == std::string_view::npos) {
                break;
            }
            const std::size_t nEnd = e + opt.sRecordEnd.size();
            if (!step(nEnd)) {
                return 0;
            }
            core.Piece(s.substr(nStart, nEnd - nStart), false, sLabel, own);
            nStart = s.find(opt.sRecordStart, nEnd);
        }
    } else {
        std::size_t nStart = 0;
        while (nStart <= s.size()) {
            std::size_t nSep = std::string_view::npos;
            std::size_t nSepLen = 1;
            if (opt.nLineMode == kLinesLf) {
                nSep = s.find('\n', nStart);
            } else if (opt.nLineMode == kLinesBr) {
                nSep = s.find("<br>", nStart);
                nSepLen = 4;
            } else {
                nSep = s.find_first_of("\r\n", nStart);
                if (nSep != std::string_view::npos && s[nSep] == '\r' && nSep + 1 < s.size() && s[nSep + 1] == '\n') {
                    nSepLen = 2;
                }
            }
            if (nSep == std::string_view::npos) {
                if (nStart < s.size()) {
                    core.Piece(s.substr(nStart), true, sLabel, own);
                }
                break;
            }
            if (!step(nSep)) {
                return 0;
            }
            core.Piece(s.substr(nStart, nSep - nStart), true, sLabel, own);
            nStart = nSep + nSepLen;
        }
    }
    step(s.size());

    const std::vector<Entry> arr = bTally ? tally.Sorted(opt.nMinCount, nTallied) : SortedEntries(own, opt.nMinCount);
    core.pTally = nullptr;
    if (!sLabel.empty()) {
        out += sLabel;
        out += "\n\n";
        out += kColumnHeader;
        out += '\n';
    }
    for (const Entry& e : arr) {
        if (m_nOutputStop != 0 && out.size() > m_nOutputStop) {
            break; // the report is cut there
        }
        if (opt.nLineMode == kRecords) {
            out += EntryText(e, opt.bShowCount, opt.bCountFirst, false);
            out += "\n\n";
        } else {
            out += "    ";
            out += EntryText(e, opt.bShowCount, opt.bCountFirst, false);
            out += '\n';
        }
    }
    out += '\n';
    return result();
}

int CTextConvert::AnalyzeFrequency(std::string& text, const std::string& sRecordStart, const std::string& sRecordEnd,
                                   const std::string& sContaining, int nSkipChars, const std::string& sInnerStart,
                                   const std::string& sInnerEnd, int nSizeCap, bool bKeepInner)
{
    m_dProcessed = 0;
    m_nLastProgress = 0;
    Options opt;
    opt.sRecordStart = sRecordStart;
    opt.sRecordEnd = sRecordEnd;
    opt.sContaining = sContaining;
    opt.nSkipChars = nSkipChars;
    opt.sInnerStart = sInnerStart;
    opt.sInnerEnd = sInnerEnd;
    opt.bKeepInner = bKeepInner;
    Core core(opt);
    std::string out;
    out.reserve(std::min<std::size_t>(text.size() + 16, 1048576));
    // Written no further than the cut: a text of many distinct lines is not first written whole.
    m_nOutputStop = nSizeCap > 0 ? static_cast<std::size_t>(nSizeCap) * 1024 * 1024 + 1 : 0;
    const int nDistinct = CountFrequency(core, text, {}, out, 50, {});
    m_nOutputStop = 0;
    CapReport(out, nSizeCap);
    text.swap(out);
    return nDistinct;
}

namespace {

// The file's text, up to nMax bytes; false with the reason in sError when it cannot be read.
bool ReadWhole(const std::string& sPath, uint64_t nMax, std::string& sText, std::string& sError)
{
    if (!zu::ReadRegularFile(sPath, static_cast<int64_t>(nMax), sText, sError)) {
        return false;
    }
    if (sText.size() >= 3 && sText.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        sText.erase(0, 3);
    }
    return true;
}

} // namespace

int CTextConvert::AnalyzeFiles(const Options& opt, const std::vector<std::string>& arrFiles, std::string& sReport,
                               std::stop_token stop, const ProgressFn& fnProgress)
{
    m_dProcessed = 0;
    m_nLastProgress = 0;
    if (!m_fnNowMs) {
        m_fnNowMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    Core core(opt);
    core.stop = stop;
    core.pProgress = &fnProgress;
    for (const std::string& sPath : arrFiles) {
        std::error_code ec;
        const auto nSize = std::filesystem::file_size(sPath, ec);
        if (!ec) {
            core.dTotalBytes += static_cast<double>(nSize);
        }
    }
    CountMap allLines;
    allLines.reserve(kBuckets);
    LabelMap firstMatch;
    core.pAllLines = &allLines;
    core.pFirstMatch = opt.bFirstMatch ? &firstMatch : nullptr;
    std::string sPerFile;
    sPerFile.reserve(4194304);

    int nResult = 0;
    std::string sText;
    for (std::size_t i = 0; i < arrFiles.size(); ++i) {
        if (stop.stop_requested()) {
            core.bCancelled = true;
            break;
        }
        const std::string sLabel = fmt::format("File {}", i + 1);
        const std::string& sPath = arrFiles[i];
        std::string sError;
        if (fnProgress) {
            fnProgress(sLabel, core.dTotalBytes > 0 ? m_dProcessed * 100.0 / core.dTotalBytes : 0.0);
        }
        if (!ReadWhole(sPath, kMaxFileBytes, sText, sError)) {
            sPerFile += sPath + "\n    " + sError + "\n";
            continue;
        }
        const double dFilePercent = static_cast<double>(i + 1) * 100.0 / static_cast<double>(arrFiles.size() + 1);
        nResult = CountFrequency(core, sText, sPath, sPerFile, dFilePercent, sLabel);
        if (core.bCancelled) {
            break;
        }
    }
    if (core.bCancelled) {
        sReport = "Analysis canceled.";
        return 0;
    }
    if (arrFiles.empty()) {
        sReport.clear();
        return 0;
    }

    CapReport(sPerFile, opt.nSizeCap);
    std::string out;
    out.reserve(sPerFile.size() + allLines.size() * 16 + 256);
    out += opt.bRank ? "Rank: Freq-**************************Line*************************************\n"
                     : "Freq-**************************Line*************************************\n";
    out += "*** All Files ***\n";
    const std::vector<Entry> arr = SortedEntries(allLines, opt.nMinCount);
    for (std::size_t r = 0; r < arr.size(); ++r) {
        if (opt.bRank) {
            out += fmt::format("#{}: ", r + 1);
        }
        out += EntryText(arr[r], opt.bShowCount, opt.bCountFirst, true);
        if (core.pFirstMatch != nullptr) {
            auto it = firstMatch.find(std::string(arr[r].sLine));
            if (it != firstMatch.end()) {
                out += " [First match: " + it->second + "]";
            }
        }
        out += '\n';
    }
    out += '\n';
    out += sPerFile;
    sReport.swap(out);
    return nResult;
}
