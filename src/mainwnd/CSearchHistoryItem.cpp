// One saved search: recording runs, the summary text, the file line and the match figures of the
// adaptive ranking.
#include "mainwnd/CSearchHistoryItem.h"

#include "base/util/ZuStrings.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <initializer_list>
#include <strings.h>

namespace {

// Keeps one item on one line and '|' free as the separator: '|' becomes "\p", a backslash is
// doubled, and CR and LF are dropped for good. "a|b" is written as "a\pb".
std::string Escape(const std::string& s)
{
    std::string sOut;
    sOut.reserve(s.size());
    for (char c : s) {
        if (c == '\\') {
            sOut += "\\\\";
        } else if (c == '|') {
            sOut += "\\p";
        } else if (c != '\r' && c != '\n') {
            sOut += c;
        }
    }
    return sOut;
}

// Goes on after the inserted text, so a replacement that contains sFrom is not replaced again.
// sFrom must not be empty, or the search would find a match at each position without end.
std::string ReplaceAll(std::string s, const std::string& sFrom, const std::string& sTo)
{
    std::size_t nPos = 0;
    while ((nPos = s.find(sFrom, nPos)) != std::string::npos) {
        s.replace(nPos, sFrom.size(), sTo);
        nPos += sTo.size();
    }
    return s;
}

// Doubled backslashes are parked as "\x01" before "\p" is decoded; otherwise an escaped backslash
// followed by a plain 'p' would turn into a bar. The file text "a\\pb" becomes "a\pb", not "a\|b".
std::string Unescape(const std::string& s)
{
    std::string sOut = ReplaceAll(s, "\\\\", "\x01");
    sOut = ReplaceAll(sOut, "\\p", "|");
    return ReplaceAll(sOut, "\x01", "\\");
}

int Clamp(int n, int nLo, int nHi)
{
    return n < nLo ? nLo : n > nHi ? nHi : n;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

// A blank stamp records nothing. The first-used stamp is set once, while the last-used one moves
// with each run.
void CSearchHistoryItem::RecordUse(const std::string& sStampIn)
{
    const std::string sStamp = zu::Trim(sStampIn);
    if (sStamp.empty()) {
        return;
    }
    if (sFirstUsed.empty()) {
        sFirstUsed = sStamp;
    }
    sLastUsed = sStamp;
    arrUseTimes.push_back(sStamp);
    ++nUseCount;
    // The count may exceed the list, as a loaded item can have more runs than stamps, but it never
    // falls below it.
    nUseCount = std::max(nUseCount, static_cast<int>(arrUseTimes.size()));
}

// An empty cutoff means all time and gives the larger of the counter and the number of stamps.
int CSearchHistoryItem::CountUsesSince(const std::string& sCutoff) const
{
    if (sCutoff.empty()) {
        return std::max(nUseCount, static_cast<int>(arrUseTimes.size()));
    }
    int n = 0;
    for (const std::string& s : arrUseTimes) {
        // Adds 1 for each stamp at or after the cutoff; text order is time order for these stamps.
        n += s >= sCutoff;
    }
    // An item without a list of runs still has its last use, which counts as one run when it lies
    // in the window.
    if (n == 0 && arrUseTimes.empty() && !sLastUsed.empty()) {
        return sLastUsed >= sCutoff ? 1 : 0;
    }
    return n;
}

// Operators, units, count mode, rank mode and engine do not count, as they only qualify a search.
// The after and before texts count only through their switches.
bool CSearchHistoryItem::IsEmpty() const
{
    return sText.empty() && sFileName.empty() && sPath.empty() && sCountText.empty() && sSizeText.empty() &&
           sDurText.empty() && nDomainID <= 0 && nDateMode == 0 && !bAfterOn && !bBeforeOn;
}

// Decides whether AddOrUpdate merges two searches. Texts ignore case, modes must be equal. The ID,
// favourite mark, result figures, result limit, stamps and type name are left out, so a difference
// there does not make a second item.
bool CSearchHistoryItem::SameCriteria(const CSearchHistoryItem& o) const
{
    return EqualNoCase(sText, o.sText) && EqualNoCase(sFileName, o.sFileName) && EqualNoCase(sPath, o.sPath) &&
           EqualNoCase(sCountText, o.sCountText) && EqualNoCase(sSizeText, o.sSizeText) &&
           EqualNoCase(sDurText, o.sDurText) && EqualNoCase(sAfterText, o.sAfterText) &&
           EqualNoCase(sBeforeText, o.sBeforeText) && nDomainID == o.nDomainID && nCountMode == o.nCountMode &&
           nSizeOp == o.nSizeOp && nSizeUnit == o.nSizeUnit && nDurOp == o.nDurOp && nDurUnit == o.nDurUnit &&
           nDateMode == o.nDateMode && bAfterOn == o.bAfterOn && bBeforeOn == o.bBeforeOn && nRankMode == o.nRankMode &&
           nEngine == o.nEngine;
}

// GetTokens also feeds this summary to the matching, so changing a word here changes what typed
// text finds. Text "error", path "/var/log" and count "5" in mode 0 give "error | @/var/log |
// count 5 or more".
std::string CSearchHistoryItem::Describe() const
{
    std::vector<std::string> arrParts;
    auto add = [&arrParts](const std::string& s) {
        if (!s.empty()) {
            arrParts.push_back(s);
        }
    };
    auto opWord = [](int n) { return n == 0 ? "over" : n == 2 ? "under" : "is"; };
    add(sText);
    add(sFileName);
    if (!sPath.empty()) {
        add("@" + sPath);
    }
    if (nDomainID > 0 && !sDomainName.empty()) {
        add("type:" + sDomainName);
    }
    if (!sCountText.empty()) {
        add(fmt::sprintf("count %s %s", sCountText,
                         nCountMode == 1   ? "times"
                         : nCountMode == 2 ? "or fewer"
                                           : "or more"));
    }
    if (!sSizeText.empty()) {
        static const char* s_arrUnits[] = {"Bytes", "KB", "MB", "GB", "TB"};
        // The range check comes before the table access; a unit outside the table is shown as MB.
        const char* pszUnit = nSizeUnit >= 0 && nSizeUnit <= 4 && nSizeUnit != 2 ? s_arrUnits[nSizeUnit] : "MB";
        add(fmt::sprintf("size %s %s %s", opWord(nSizeOp), sSizeText, pszUnit));
    }
    if (!sDurText.empty()) {
        add(fmt::sprintf("dur %s %s %s", opWord(nDurOp), sDurText, nDurUnit == 1 ? "Seconds" : "MS"));
    }
    static const char* s_arrDates[] = {"",          "past hour",  "past 4 hours", "past day",
                                       "past week", "past month", "past year",    "past decade"};
    // Modes 1 to 7 are fixed spans from the table, 8 is the pair of after and before dates, and 0
    // adds nothing.
    if (nDateMode >= 1 && nDateMode <= 7) {
        add(s_arrDates[nDateMode]);
    } else if (nDateMode == 8) {
        if (bAfterOn && !sAfterText.empty()) {
            add("after " + sAfterText);
        }
        if (bBeforeOn && !sBeforeText.empty()) {
            add("before " + sBeforeText);
        }
    }
    if (nRankMode != 0) {
        add("rank:count");
    }
    if (nEngine == 0) {
        add("engine:v1");
    }
    if (arrParts.empty()) {
        return "(empty search)";
    }
    std::string sOut;
    for (std::size_t i = 0; i < arrParts.size(); ++i) {
        sOut += (i ? " | " : "") + arrParts[i];
    }
    return sOut;
}

// Writes 29 fields whose positions FromLine relies on, so a new field has to go at the end. The
// texts are escaped one by one, before the separators are put in.
std::string CSearchHistoryItem::ToLine() const
{
    // The run stamps share the last field, joined by ';', and blank ones are left out.
    std::string sTimes;
    for (const std::string& s : arrUseTimes) {
        const std::string t = zu::Trim(s);
        if (!t.empty()) {
            sTimes += (sTimes.empty() ? "" : ";") + t;
        }
    }
    return fmt::sprintf("%d|%d|%s|%s|%s|%d|%d|%.4f|%d|%s|%s|%s|%s|%d|%s|%d|%d|%s|%d|%d|%d|%d|%d|%s|%s|%d|%d|%d|%s", nID,
                        bFavorite ? 1 : 0, Escape(sText), Escape(sFileName), Escape(sPath), nDomainID, nResultCount,
                        dDuration, nResultLimit, Escape(sFirstUsed), Escape(sLastUsed), Escape(sDomainName),
                        Escape(sCountText), nCountMode, Escape(sSizeText), nSizeOp, nSizeUnit, Escape(sDurText), nDurOp,
                        nDurUnit, nDateMode, bAfterOn ? 1 : 0, bBeforeOn ? 1 : 0, Escape(sAfterText),
                        Escape(sBeforeText), nRankMode, nEngine, nUseCount, Escape(sTimes));
}

// Starts from a default item, so a field that a shorter line lacks keeps its default.
bool CSearchHistoryItem::FromLine(const std::string& sLine)
{
    *this = CSearchHistoryItem();
    // One empty field from the start makes f.back() valid before the first separator.
    std::vector<std::string> f(1);
    for (std::size_t i = 0; i < sLine.size(); ++i) {
        const char c = sLine[i];
        // An escape pair is copied whole and still escaped; Unescape decodes it later, field by
        // field, so decoded bars cannot split a field.
        if (c == '\\' && i + 1 < sLine.size()) {
            f.back() += c;
            f.back() += sLine[++i];
        } else if (c == '|') {
            f.emplace_back();
        } else {
            f.back() += c;
        }
    }
    // The fields up to the last-used stamp are required; those after it are read only when
    // present.
    if (f.size() < 11) {
        return false;
    }
    auto num = [&f](std::size_t i) { return std::atoi(f[i].c_str()); };
    auto txt = [&f](std::size_t i) { return Unescape(f[i]); };
    auto has = [&f](std::size_t i) { return i < f.size(); };
    nID = num(0);
    bFavorite = num(1) != 0;
    sText = txt(2);
    sFileName = txt(3);
    sPath = txt(4);
    nDomainID = num(5);
    nResultCount = num(6);
    dDuration = std::atof(f[7].c_str());
    nResultLimit = num(8);
    sFirstUsed = txt(9);
    sLastUsed = txt(10);
    if (has(11))
        sDomainName = txt(11);
    if (has(12))
        sCountText = txt(12);
    // The mode fields are clamped on reading so that later code meets only values it knows: a date
    // mode of 12 becomes 8, and a negative one becomes 0.
    if (has(13))
        nCountMode = Clamp(num(13), 0, 2);
    if (has(14))
        sSizeText = txt(14);
    if (has(15))
        nSizeOp = Clamp(num(15), 0, 2);
    if (has(16))
        nSizeUnit = Clamp(num(16), 0, 4);
    if (has(17))
        sDurText = txt(17);
    if (has(18))
        nDurOp = Clamp(num(18), 0, 2);
    if (has(19))
        nDurUnit = Clamp(num(19), 0, 1);
    if (has(20))
        nDateMode = Clamp(num(20), 0, 8);
    if (has(21))
        bAfterOn = num(21) != 0;
    if (has(22))
        bBeforeOn = num(22) != 0;
    if (has(23))
        sAfterText = txt(23);
    if (has(24))
        sBeforeText = txt(24);
    if (has(25))
        nRankMode = Clamp(num(25), 0, 1);
    if (has(26))
        nEngine = Clamp(num(26), 0, 1);
    if (has(27))
        nUseCount = num(27);
    if (has(28)) {
        const std::string sTimes = txt(28);
        std::size_t nFrom = 0;
        // Without a further ';' the end is the string's size, so nFrom lands one past it and the
        // loop stops. For "a;b" nFrom goes 0, 2, 4.
        while (nFrom <= sTimes.size()) {
            std::size_t nSemi = std::min(sTimes.find(';', nFrom), sTimes.size());
            const std::string s = zu::Trim(sTimes.substr(nFrom, nSemi - nFrom));
            if (!s.empty()) {
                arrUseTimes.push_back(s);
            }
            nFrom = nSemi + 1;
        }
    }
    if (nUseCount < 0) {
        nUseCount = 0;
    }
    // A last-used stamp alone proves one run. It has to be added before the count is raised to the
    // list's length: a line of 11 fields with that stamp ends up with one run and a count of 1.
    if (arrUseTimes.empty() && !sLastUsed.empty()) {
        arrUseTimes.push_back(sLastUsed);
    }
    nUseCount = std::max(nUseCount, static_cast<int>(arrUseTimes.size()));
    if (nUseCount < 1 && !sLastUsed.empty()) {
        nUseCount = 1;
    }
    if (sFirstUsed.empty() && !sLastUsed.empty()) {
        sFirstUsed = sLastUsed;
    }
    return true;
}

// Returns whole normalised texts, not single words, so that TokenMatchScore can tell a hit on a
// complete field from a hit on one word of it.
void CSearchHistoryItem::GetTokens(std::vector<std::string>& arrOut) const
{
    arrOut.clear();
    std::string sFlags;
    if (nRankMode != 0) {
        sFlags += " rank count";
    }
    // The engine is named here in both cases, while the summary names it only when it is 0, so
    // "v2" can be typed as well.
    sFlags += nEngine != 0 ? " engine v2" : " engine v1";
    const std::string sDescribe = Describe();
    for (const std::string* p :
         std::initializer_list<const std::string*>{&sDescribe, &sText, &sFileName, &sPath, &sDomainName, &sCountText,
                                                   &sSizeText, &sDurText, &sAfterText, &sBeforeText, &sFlags}) {
        const std::string s = zu::NormalizeHistoryText(*p);
        if (!s.empty()) {
            arrOut.push_back(s);
        }
    }
}

// Each typed word takes its best score over all texts, and the result is their average. One word
// that is a whole field (1.0) and one that starts a word (0.86) give 0.93.
double CSearchHistoryItem::MatchQuality(const std::vector<std::string>& arrQuery) const
{
    std::vector<std::string> arrTexts;
    GetTokens(arrTexts);
    if (arrTexts.empty() || arrQuery.empty()) {
        return 0;
    }
    double dSum = 0;
    for (const std::string& q : arrQuery) {
        double dBest = 0;
        for (const std::string& t : arrTexts) {
            dBest = std::max(dBest, zu::TokenMatchScore(q, t));
        }
        // All typed words must match: a single miss makes the item no match at all.
        if (dBest <= 0) {
            return 0;
        }
        dSum += dBest;
    }
    return dSum / static_cast<double>(arrQuery.size());
}

// Parses the stamp by fixed positions and turns its age in whole days into a figure from 0 to 1. A
// key that is too short or not a real date gives 0.
double CSearchHistoryItem::RecencyScore(long long nNowSecs) const
{
    const std::string sKey = zu::Trim(LastUseKey());
    if (sKey.size() < 10) {
        return 0;
    }
    auto part = [&sKey](std::size_t nPos, std::size_t nLen) { return std::atoi(sKey.substr(nPos, nLen).c_str()); };
    std::tm tmUse{};
    tmUse.tm_year = part(0, 4);
    tmUse.tm_mon = part(5, 2);
    tmUse.tm_mday = part(8, 2);
    // The time is optional; a date alone counts from midnight.
    if (sKey.size() >= 16) {
        tmUse.tm_hour = part(11, 2);
        tmUse.tm_min = part(14, 2);
    }
    if (tmUse.tm_year < 1900 || tmUse.tm_mon < 1 || tmUse.tm_mon > 12 || tmUse.tm_mday < 1 || tmUse.tm_mday > 31) {
        return 0;
    }
    if (tmUse.tm_hour > 23 || tmUse.tm_min > 59) {
        return 0;
    }
    // Kept because mktime rewrites the struct; the comparison after it needs the values as read.
    const int nYear = tmUse.tm_year, nMon = tmUse.tm_mon, nDay = tmUse.tm_mday;
    tmUse.tm_year -= 1900;
    tmUse.tm_mon -= 1;
    // -1 lets mktime work out whether daylight saving time applied on that date.
    tmUse.tm_isdst = -1;
    const std::time_t tUse = std::mktime(&tmUse);
    // mktime normalises 31 February into March: such a stamp is not a date.
    if (tUse == static_cast<std::time_t>(-1) || tmUse.tm_year + 1900 != nYear || tmUse.tm_mon + 1 != nMon ||
        tmUse.tm_mday != nDay) {
        return 0;
    }
    // 0 stands for the present time.
    const std::time_t tNow = nNowSecs ? static_cast<std::time_t>(nNowSecs) : std::time(nullptr);
    double dSecs = std::difftime(tNow, tUse);
    // The cast below cuts off the fraction, so half a second is added away from zero first.
    dSecs += dSecs >= 0 ? 0.5 : -0.5;
    long long nDays = static_cast<long long>(dSecs / 86400.0);
    // A stamp in the future counts as today.
    if (nDays < 0) {
        nDays = 0;
    }
    // Halves after 14 days: today gives 1.0, 14 days 0.5, 42 days 0.25.
    return 1.0 / (1.0 + static_cast<double>(nDays) / 14.0);
}

namespace zu {

// Punctuation becomes a space rather than vanishing, so the parts of a path stay separate words:
// "/var/log" gives "var log". Typed text and saved texts both pass through here, so they compare
// alike.
std::string NormalizeHistoryText(const std::string& sText)
{
    std::string s = sText;
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // strchr also finds the terminating zero of its list, so a zero character needs its own
        // test.
        if (std::strchr("\"'()[]\\/,-.:;@_|", c) && c != '\0') {
            c = ' ';
        }
    }
    return zu::Trim(s);
}

// Runs of white space give no empty words; text made only of punctuation gives an empty list,
// which the ranker treats as nothing typed.
void TokenizeHistoryText(const std::string& sText, std::vector<std::string>& arrOut)
{
    arrOut.clear();
    const std::string s = NormalizeHistoryText(sText);
    std::string sCur;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!sCur.empty()) {
                arrOut.push_back(sCur);
                sCur.clear();
            }
        } else {
            sCur += c;
        }
    }
    // The last word has no space after it to close it.
    if (!sCur.empty()) {
        arrOut.push_back(sCur);
    }
}

// Tries the closest kind of match first and returns at the first hit. q must be normalised like t,
// since the comparisons are case-sensitive.
double TokenMatchScore(const std::string& q, const std::string& t)
{
    if (q.empty() || t.empty()) {
        return 0;
    }
    if (t == q) {
        return 1.0;
    }
    std::vector<std::string> arrWords;
    TokenizeHistoryText(t, arrWords);
    for (const std::string& w : arrWords) {
        if (w == q) {
            return 0.95;
        }
        // A word shorter than q compares unequal, so only a true prefix passes.
        if (w.compare(0, q.size(), q) == 0) {
            return 0.86;
        }
    }
    // A hit inside a word or across words; fewer than three characters say less and score lower.
    // "rro" in "error" gives 0.72, "og" in "log" 0.64.
    if (t.find(q) != std::string::npos) {
        return q.size() >= 3 ? 0.72 : 0.64;
    }
    // Short input may also match with gaps, its characters in the same order: "lg" finds "log".
    // Longer input would match too much this way.
    if (q.size() <= 4) {
        std::size_t nAt = 0;
        bool bAll = true;
        for (char c : q) {
            nAt = t.find(c, nAt);
            if (nAt == std::string::npos) {
                bAll = false;
                break;
            }
            // Steps past the character found, so a doubled letter needs two places: "ll" does not
            // match "log".
            ++nAt;
        }
        if (bAll) {
            return 0.5;
        }
    }
    return 0;
}

} // namespace zu
