// The filter panel's values: their copy into a saved search and back, and the picker time texts.
#include "mainwnd/CFilterValues.h"

#include "base/util/ZuStrings.h"
#include "mainwnd/CSearchHistoryItem.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// A value out of range becomes the default, not the nearest bound: a size unit of 7 turns into 2,
// not 4.
int InRange(int n, int nLo, int nHi, int nDefault)
{
    return n < nLo || n > nHi ? nDefault : n;
}

} // namespace

// Copies the values first and then normalises the copy, so the panel's own record stays as typed.
void CFilterValues::FillHistoryItem(CSearchHistoryItem& item) const
{
    item.sText = sText;
    // Only the search text is written in these modes; the item's other fields stay as the caller
    // passed them.
    if (nMode == 1 || nMode == 3) {
        return;
    }
    item.sFileName = zu::Trim(sFileName);
    item.sPath = zu::Trim(sPath);
    item.nDomainID = nDomainID;
    item.sDomainName = zu::Trim(sDomainName);
    item.sCountText = zu::Trim(sCountText);
    item.nCountMode = nCountOp;
    item.sSizeText = zu::Trim(sSizeText);
    item.nSizeOp = nSizeOp;
    item.nSizeUnit = nSizeUnit;
    item.sDurText = zu::Trim(sDurText);
    item.nDurOp = nDurOp;
    item.nDurUnit = nDurUnit;
    item.nDateMode = nDateMode;
    item.bAfterOn = bAfterOn;
    item.bBeforeOn = bBeforeOn;
    item.sAfterText = bAfterOn ? zu::FormatPickerTime(tAfter) : "";
    item.sBeforeText = bBeforeOn ? zu::FormatPickerTime(tBefore) : "";
    item.nRankMode = nRankMode;
    item.nEngine = nEngine;
    if (item.nDomainID < 1) {
        item.sDomainName.clear();
    }
    // The text is trimmed for this test only: a text of spaces drops the count, yet is itself
    // stored unchanged.
    if (zu::Trim(item.sText).empty()) {
        item.sCountText.clear();
        item.nCountMode = 0;
    }
    // Without a number the operator and unit mean nothing, so they go back to the same defaults
    // that CFilterValues starts with.
    if (item.sSizeText.empty()) {
        item.nSizeOp = 0;
        item.nSizeUnit = 2;
    }
    if (item.sDurText.empty()) {
        item.nDurOp = 0;
        item.nDurUnit = 0;
    }
    // Date mode 8 alone keeps the ticks and texts, and it needs at least one ticked box to remain
    // 8.
    if (item.nDateMode != 8) {
        item.bAfterOn = item.bBeforeOn = false;
        item.sAfterText.clear();
        item.sBeforeText.clear();
    } else if (!item.bAfterOn && !item.bBeforeOn) {
        item.nDateMode = 0;
    }
}

// Overwrites the criteria but leaves nMode, arrDomainExtIds and sFavFolder as they were.
void CFilterValues::ApplyHistoryItem(const CSearchHistoryItem& item)
{
    sText = item.sText;
    sFileName = item.sFileName;
    sPath = item.sPath;
    nDomainID = item.nDomainID > 0 ? item.nDomainID : 0;
    sDomainName = item.sDomainName;
    sCountText = item.sCountText;
    nCountOp = InRange(item.nCountMode, 0, 2, 0);
    sSizeText = item.sSizeText;
    nSizeOp = InRange(item.nSizeOp, 0, 2, 0);
    nSizeUnit = InRange(item.nSizeUnit, 0, 4, 2);
    sDurText = item.sDurText;
    nDurOp = InRange(item.nDurOp, 0, 2, 0);
    nDurUnit = InRange(item.nDurUnit, 0, 1, 0);
    nRankMode = InRange(item.nRankMode, 0, 1, 0);
    nEngine = InRange(item.nEngine, 0, 1, 1);
    nDateMode = item.nDateMode > 8 || item.nDateMode < 0 ? 0 : item.nDateMode;
    bAfterOn = bBeforeOn = false;
    // Parsed into a local first, so a text that does not read as a date leaves the picker's former
    // time in place.
    std::time_t t = 0;
    if (!item.sAfterText.empty() && zu::ParsePickerTime(item.sAfterText, t)) {
        tAfter = t;
    }
    if (!item.sBeforeText.empty() && zu::ParsePickerTime(item.sBeforeText, t)) {
        tBefore = t;
    }
    // The ticks come back only for a custom range, though the times above are taken over in any
    // mode.
    if (nDateMode == 8) {
        bAfterOn = item.bAfterOn;
        bBeforeOn = item.bBeforeOn;
    }
}

namespace zu {

std::string FormatPickerTime(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    int nHour12 = tm.tm_hour % 12;
    // Hours 0 and 12 both leave 0 and are shown as 12: 00:05 gives "12:05am" and 12:05 gives
    // "12:05pm".
    if (nHour12 == 0) {
        nHour12 = 12;
    }
    char sz[64];
    std::snprintf(sz, sizeof sz, "%d/%d/%d %02d:%02d%s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900, nHour12,
                  tm.tm_min, tm.tm_hour >= 12 ? "pm" : "am");
    return sz;
}

bool ParsePickerTime(const std::string& sTextIn, std::time_t& tOut)
{
    const std::string sText = zu::Trim(sTextIn);
    int nMon = 0, nDay = 0, nYear = 0, nHour = 0, nMin = 0;
    char szSuffix[8] = {};
    // n counts the fields read: 3 for a date alone, 5 with a time, 6 with a suffix. %7s skips
    // blanks, so "02:03 pm" reads too.
    const int n = std::sscanf(sText.c_str(), "%d/%d/%d %d:%d%7s", &nMon, &nDay, &nYear, &nHour, &nMin, szSuffix);
    if (n < 3 || nMon < 1 || nMon > 12 || nDay < 1 || nDay > 31 || nYear < 1601) {
        return false;
    }
    // An hour without minutes is dropped, and the date then stands for midnight.
    if (n < 5) {
        nHour = nMin = 0;
    }
    std::string sSuffix = szSuffix;
    for (char& c : sSuffix) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // "12:30pm" stays at 12, "12:30am" becomes 0 and "02:03pm" becomes 14.
    if (sSuffix == "pm" && nHour < 12) {
        nHour += 12;
    } else if (sSuffix == "am" && nHour == 12) {
        nHour = 0;
    }
    if (nHour > 23 || nMin > 59) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = nYear - 1900;
    tm.tm_mon = nMon - 1;
    tm.tm_mday = nDay;
    tm.tm_hour = nHour;
    tm.tm_min = nMin;
    // A negative value lets mktime work out whether daylight saving time applies on that day.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime rolls an impossible day over instead of failing: 2/30/2024 becomes March 1, and the
    // changed day gives it away. tOut is written only after this check.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != nDay) {
        return false;
    }
    tOut = t;
    return true;
}

// Filters characters without checking the number's form: "1,024.5 MB" gives "1024.5", but "1.2.3"
// is kept whole.
std::string NumericText(const std::string& sText)
{
    std::string sOut;
    for (char c : sText) {
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            sOut += c;
        }
    }
    return sOut;
}

} // namespace zu
