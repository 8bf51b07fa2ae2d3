// The search request of one run from the filter panel's values: bounds, patterns, dates and texts.
#include "mainwnd/CSearchRequestBuilder.h"

#include "base/util/CFileHelper.h"
#include "base/util/ZuStrings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Turns the filter panel's values into the fields of a search request and into the texts the
// window shows about it. Build clears the old filters first, sets what every mode needs, and
// returns early for Simple mode and for mode 3, so the name, size, duration and date fields are
// read only in the other modes. Size and duration texts go through ReadNumber and Bound, which
// choose between the typed unit and the base unit. Date choices go through PastBound and ModTicks,
// with the current time passed in by the caller.
bool HasWildcard(const std::string& s)
{
    // '%' counts as a wildcard too, so a path holding one is not tested as a file and gets no
    // closing '/'.
    return s.find_first_of("*?%") != std::string::npos;
}

bool DefaultIsFile(const std::string& sPath)
{
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(sPath, ec);
}

// Reads a numeric text into its value (digits and '.', ',' left out); false when there is none.
bool ReadNumber(const std::string& sText, double& dOut)
{
    // Leaving out the comma makes "1,024" read as 1024.
    std::string s;
    for (char c : sText) {
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            s += c;
        }
    }
    // A lone point has no digit; atof would make it 0, which is a real bound and not an absent
    // one.
    if (s.empty() || s == ".") {
        return false;
    }
    // atof stops at a second point, so "1.2.3" gives 1.2. A digit string too long for a double
    // becomes infinity and is refused.
    dOut = std::atof(s.c_str());
    return std::isfinite(dOut) && dOut >= 0;
}

// A whole number stays in its unit: "2" in MB gives 2 with nUnitCode. A fraction is scaled to the
// base unit: "0.5" in MB gives 0.5 * 1048576 = 524288 with nBaseCode.
void Bound(const std::string& sText, double dScale, int nUnitCode, int nBaseCode, int64_t& nValue, int& nUnitOut)
{
    double d = 0;
    nUnitOut = nUnitCode;
    if (!ReadNumber(sText, d)) {
        // -1 is the same "no bound" value that Build presets; the unit is already set, so the
        // caller gets a defined code here too.
        nValue = -1;
        return;
    }
    if (d == std::floor(d)) {
        nValue = static_cast<int64_t>(d);
        return;
    }
    // Rounds to the nearest whole base unit, halves away from zero: 2.5 bytes become 3.
    nValue = static_cast<int64_t>(std::llround(d * dScale));
    nUnitOut = nBaseCode;
}

} // namespace

void CSearchRequestBuilder::SizeBound(const std::string& sText, int nUnitIndex, int64_t& nValue, int& nUnitCode)
{
    static const double s_arrScale[] = {1.0, 1024.0, 1048576.0, 1073741824.0, 1099511627776.0};
    // An index outside 0 to 4 falls back to bytes, which keeps the table access in range. The
    // index itself serves as the unit code.
    const int nIndex = nUnitIndex >= 0 && nUnitIndex <= 4 ? nUnitIndex : 0;
    Bound(sText, s_arrScale[nIndex], nIndex, 0, nValue, nUnitCode);
}

void CSearchRequestBuilder::DurationBound(const std::string& sText, int nUnitIndex, int64_t& nValue, int& nUnitCode)
{
    // Any index but 1 means milliseconds. In seconds, "2" stays 2 with kUnitSeconds, while "1.5"
    // becomes 1500 with code 0.
    const bool bSeconds = nUnitIndex == 1;
    Bound(sText, bSeconds ? 1000.0 : 1.0, bSeconds ? CSearchRequest::kUnitSeconds : 0, 0, nValue, nUnitCode);
}

int CSearchRequestBuilder::CompareCode(int nOpIndex)
{
    // An index other than 0 and 2, even one out of range, compares as Is.
    return nOpIndex == 0   ? CSearchRequest::kCompareOver
           : nOpIndex == 2 ? CSearchRequest::kCompareUnder
                           : CSearchRequest::kCompareIs;
}

int64_t CSearchRequestBuilder::ModTicks(std::time_t t)
{
    // 11644473600 is the number of seconds from 1601 to 1970, and a second has 10,000,000 ticks; t
    // = 0 gives 116444736000000000.
    return (static_cast<int64_t>(t) + 11644473600LL) * 10000000LL;
}

std::time_t CSearchRequestBuilder::PastBound(int nDateMode, std::time_t tNow)
{
    // Indexed by the date mode; entry 0 only fills the place of "none". Month, year and decade are
    // fixed lengths of 31, 365 and 3650 days, not calendar steps.
    static const double s_arrDays[] = {0, 1.0 / 24, 4.0 / 24, 1, 7, 31, 365, 3650};
    if (nDateMode < 1 || nDateMode > 7) {
        return 0;
    }
    // Rounding keeps an inexact fraction such as 4/24 from losing a second: mode 2 goes back
    // exactly 14400 seconds.
    return tNow - static_cast<std::time_t>(std::llround(s_arrDays[nDateMode] * 86400.0));
}

std::string CSearchRequestBuilder::BoundText(int nDateMode, std::time_t tBound, std::time_t tNow)
{
    std::string s = zu::FormatPickerTime(tBound);
    if (nDateMode == 1 || nDateMode == 2) {
        std::tm tmBound{}, tmNow{};
        localtime_r(&tBound, &tmBound);
        localtime_r(&tNow, &tmNow);
        // The year is compared as well, since the day number alone repeats every year. At 02:00,
        // mode 2 gives 22:00 of the day before, so nothing is added.
        if (tmBound.tm_year == tmNow.tm_year && tmBound.tm_yday == tmNow.tm_yday) {
            s += " Today";
        }
    }
    return s;
}

void CSearchRequestBuilder::Build(const CFilterValues& v, const CSearchSettings& settings, std::time_t tNow,
                                  CSearchRequest& request, Result& result, bool (*fnIsFile)(const std::string&))
{
    const bool bSimple = v.nMode == 1;
    // Any mode other than 1 and 3 is handled as the advanced one.
    const bool bAdvanced = !bSimple && v.nMode != 3;
    auto isFile = fnIsFile ? fnIsFile : DefaultIsFile;
    result = Result();
    request.bSimpleLayout = bSimple;
    request.nRankMode = v.nRankMode;
    request.nIndexedFiles = settings.nIndexedCount;
    request.nMaxRows = bSimple ? settings.nAutoSearchNum : settings.nOptMaxRows2;
    // Cleared before the early returns, so a request object used again keeps no name, path, date,
    // size or duration value from its last run.
    request.sFileName.clear();
    request.sPath.clear();
    request.nModAfter = request.nModBefore = 0;
    request.nSize = request.nIdxDur = -1;

    request.bUseV2 = settings.nSearchEngine != 0;
    // The count filter is read in every mode.
    const std::string sCount = zu::Trim(v.sCountText);
    result.bCountGiven = !sCount.empty();
    // atoi gives 0 for an empty or non-numeric text, and max lifts that to 1.
    request.nCountMin = std::max(1, std::atoi(sCount.c_str()));
    request.nCountMode = result.bCountGiven && v.nCountOp >= 0 && v.nCountOp <= 2 ? v.nCountOp : 0;

    // Simple mode takes the path as it stands, without the trimming, splitting and '/' handling
    // below, and leaves the result's texts empty.
    if (bSimple) {
        request.sPath = v.sFavFolder;
        return;
    }
    if (!bAdvanced) {
        return;
    }
    std::string sPath = zu::Trim(v.sPath);
    std::string sName = zu::Trim(v.sFileName);
    // A full file path in the path field (or a path in the name field) is split into folder and name.
    // (A relative path is a folder name, never a file of the program's current folder.)
    if ((!sPath.empty() && sPath[0] == '/' && sName.empty() && !HasWildcard(sPath) && isFile(sPath)) ||
        (sPath.empty() && sName.find('/') != std::string::npos)) {
        const std::string sFull = sPath.empty() ? sName : sPath;
        const std::size_t nSlash = sFull.rfind('/');
        sPath = sFull.substr(0, nSlash + 1);
        sName = sFull.substr(nSlash + 1);
    }
    result.sSummary = "*** Search Request ***\r\n";
    if (v.nDomainID > 0 && !v.sDomainName.empty()) {
        result.sSummary += v.sDomainName + "\r\n";
        result.sDiag += v.sDomainName;
    }
    if (!sName.empty()) {
        request.sFileName = sName;
        result.sSummary += "Filename [" + sName + "]\r\n";
        result.sDiag += "\r\nFilename           =[" + sName + "]";
    }
    if (!sPath.empty()) {
        result.sSummary += "Path [" + sPath + "]\r\n";
        result.sDiag += "Path               =[" + sPath + "]\r\n";
        // A folder name without a root ("git") is every folder of that name; the field keeps it as typed.
        std::string sFilter = sPath;
        result.bUnrootedPath = CFileHelper::ExpandUnrootedPathFilter(sFilter);
        // "/home/git" becomes "/home/git/" in the field and in the filter. A pattern keeps its
        // end, because a '/' would change what it matches. back() is valid since sPath is not
        // empty here.
        if (!result.bUnrootedPath && !HasWildcard(sPath) && sPath.back() != '/') {
            sPath += '/';
            sFilter = sPath;
        }
        request.sPath = sFilter;
    }
    // Stored after the split and the added '/', so a file path typed into one field comes back as
    // two texts.
    result.sPathField = sPath;
    result.sFileNameField = sName;

    int nUnit = 0;
    SizeBound(v.sSizeText, v.nSizeUnit, request.nSize, nUnit);
    // nUnit must be copied now, because DurationBound writes its own code into the same variable.
    request.nSizeUnit = nUnit;
    request.nSizeCompare = CompareCode(v.nSizeOp);
    DurationBound(v.sDurText, v.nDurUnit, request.nIdxDur, nUnit);
    request.nIdxDurUnit = nUnit;
    request.nIdxDurCompare = CompareCode(v.nDurOp);

    if (v.nDateMode >= 1 && v.nDateMode <= 7) {
        const std::time_t tBound = PastBound(v.nDateMode, tNow);
        request.nModAfter = ModTicks(tBound);
        result.sSummary += "\r\nModified After [" + BoundText(v.nDateMode, tBound, tNow) + "]";
    } else if (v.nDateMode == 8) {
        // The two ends are independent; with neither ticked both stay 0, as preset above.
        if (v.bAfterOn) {
            request.nModAfter = ModTicks(v.tAfter);
            const std::string s = "\r\nModified After [" + zu::FormatPickerTime(v.tAfter) + "]";
            result.sSummary += s;
            result.sDiag += s;
        }
        if (v.bBeforeOn) {
            request.nModBefore = ModTicks(v.tBefore);
            const std::string s = "\r\nModified Before [" + zu::FormatPickerTime(v.tBefore) + "]";
            result.sSummary += s;
            result.sDiag += s;
        }
    }
}
