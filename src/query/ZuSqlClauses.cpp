// The single-condition SQL builders of the search SQL, with the one place where outside text is quoted
// and GLOB-escaped.
#include "query/ZuSqlClauses.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "query/CQuery.h"
#include "query/CSearchRequest.h"

#include <climits>

namespace zu {

namespace {

// '%' read as '*', then every non-overlapping "**" made "*" in one left-to-right pass ("***" gives "**").
std::string CollapseStars(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '*') {
            sOut += '*';
            // Steps over the second star, so that it cannot pair with a third.
            ++i;
        } else {
            sOut += s[i];
        }
    }
    return sOut;
}

std::string PercentToStar(std::string_view s)
{
    std::string sOut(s);
    for (char& ch : sOut) {
        if (ch == '%') {
            ch = '*';
        }
    }
    return sOut;
}

// Goes by the length of the view, so text behind a NUL survives: the three bytes 'a', NUL, 'b'
// give "ab".
std::string WithoutNul(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size());
    for (char ch : s) {
        if (ch != '\0') {
            sOut += ch;
        }
    }
    return sOut;
}

// The comparison of NumericCompareClause by its code.
std::string CompareCondition(const std::string& sExpr, int64_t nValue, int nCompare)
{
    // Any code other than under and over falls to equality.
    const char* pszOp = nCompare == CSearchRequest::kCompareUnder  ? "<"
                        : nCompare == CSearchRequest::kCompareOver ? ">="
                                                                   : "==";
    // sExpr goes into the SQL unquoted, so it must be one of the fixed column expressions, never
    // typed text.
    return " " + sExpr + " " + pszOp + " " + std::to_string(nValue) + " ";
}

// Folds only A to Z, independent of the locale; bytes of other UTF-8 letters must be equal as they
// stand.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char ca = a[i];
        char cb = b[i];
        if (ca >= 'A' && ca <= 'Z') {
            ca = static_cast<char>(ca - 'A' + 'a');
        }
        if (cb >= 'A' && cb <= 'Z') {
            cb = static_cast<char>(cb - 'A' + 'a');
        }
        if (ca != cb) {
            return false;
        }
    }
    return true;
}

// Pairs a tag with the setter of its typed form. The omitted form has no setter here:
// ApplyFixedTag derives it through AddOmitted, so a new tag needs its flag in both places.
struct FixedTag
{
    const char* pszTag;
    void (*fnApply)(CTagFlags&);
};

// In the order of comparison; the first match wins.
const FixedTag s_aFixedTags[] = {
    {"#Logs", [](CTagFlags& f) { f.bLogs = true; }},
    {"#NoData", [](CTagFlags& f) { f.bNoData = true; }},
    {"#NoOpen", [](CTagFlags& f) { f.bNoOpen = true; }},
    {"#TooBig", [](CTagFlags& f) { f.bTooBig = true; }},
    {"#HighAscii", [](CTagFlags& f) { f.bHighAscii = true; }},
    {"#PathTooLong", [](CTagFlags& f) { f.bPathTooLong = true; }},
    {"#TextAscii", [](CTagFlags& f) { f.nEncoding = 1; }},
    {"#TextAsciiBinary", [](CTagFlags& f) { f.nEncoding = 5; }},
    {"#TextUnicode16l", [](CTagFlags& f) { f.nEncoding = 3; }},
    {"#TextUnicode16b", [](CTagFlags& f) { f.nEncoding = 2; }},
    {"#TextUnicode8", [](CTagFlags& f) { f.nEncoding = 4; }},
    {"#TextUnicode", [](CTagFlags& f) { f.bAnyUnicode = true; }},
};

} // namespace

// A bare '[' would open a character class in GLOB, while "[[]" is a class holding just that
// character: "a[1]" becomes "a[[]1]". The ']' needs no escape, because outside a class it is
// literal.
std::string GlobEscapeBrackets(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size() + 4);
    for (char ch : s) {
        if (ch == '[') {
            sOut += "[[]";
        } else {
            sOut += ch;
        }
    }
    return sOut;
}

// Single quotes are left alone, so a caller that writes the result into a literal still has to
// pass it through SqlQuote. "a*b" becomes "a[*]b".
std::string GlobEscapeAll(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size() + 4);
    for (char ch : s) {
        if (ch == '[' || ch == '*' || ch == '?') {
            sOut += '[';
            sOut += ch;
            sOut += ']';
        } else {
            sOut += ch;
        }
    }
    return sOut;
}

void AppendDiagBanner(std::string& sText, std::string_view sTitle)
{
    sText += "********* ";
    sText += sTitle;
    sText += " ******************************\r\n";
}

// The operator is part of the result, so the caller only writes the column in front: "a%.txt"
// gives GLOB'a*.txt' and "a.txt" gives ='a.txt', each with its closing blank.
void MakeLiteralClause(std::string& sOut, std::string& sPattern)
{
    // '%' must become '*' before the collapse, or "a%*b" would keep two stars instead of ending as
    // "a*b". NUL bytes go first, so that one between two stars cannot keep them apart.
    const std::string sNormal = CollapseStars(PercentToStar(WithoutNul(sPattern)));
    // Decided on the normalised text, so a lone '%' also selects GLOB. A '[' does not: under "="
    // it is an ordinary character and is left unescaped.
    const bool bWildcards = sNormal.find_first_of("*?") != std::string::npos;
    if (bWildcards) {
        sOut = "GLOB'" + SqlQuote(GlobEscapeBrackets(sNormal)) + "' ";
    } else {
        sOut = "='" + SqlQuote(sNormal) + "' ";
    }
    sPattern = sOut;
}

std::string SizeColumnExpr(const CSearchRequest& request)
{
    switch (request.nSizeUnit) {
    case CSearchRequest::kUnitKB:
        // Integer division of an integer column: whole kilobytes, plus one (0 bytes is 1 KB).
        return "((SizeBytes / 1024)+1)";
    case CSearchRequest::kUnitMB:
        // From here up there is no plus one: 1,572,864 bytes count as 1 MB, and a file below
        // 1,048,576 bytes as 0.
        return "(SizeBytes / 1048576)";
    case CSearchRequest::kUnitGB:
        return "(SizeBytes / 1073741824)";
    case CSearchRequest::kUnitTB:
        return "(SizeBytes / 1099511627776)";
    default:
        return "SizeBytes";
    }
}

std::string DurationColumnExpr(const CSearchRequest& request)
{
    // The division drops the remainder, so "equal to 1 second" covers 1000 to 1999 milliseconds.
    return request.nIdxDurUnit == CSearchRequest::kUnitSeconds ? "(IdxDur_MS / 1000)" : "IdxDur_MS";
}

std::string NumericCompareClause(const CSearchRequest& request)
{
    std::string sOut;
    // Zero is a real bound, not "unset": an equality with 0 in bytes gives " SizeBytes == 0 ".
    if (request.nSize >= 0) {
        sOut += CompareCondition(SizeColumnExpr(request), request.nSize, request.nSizeCompare);
    }
    if (request.nIdxDur >= 0) {
        if (!sOut.empty()) {
            sOut += " AND ";
        }
        sOut += CompareCondition(DurationColumnExpr(request), request.nIdxDur, request.nIdxDurCompare);
    }
    return sOut;
}

std::string PathGlobPattern(std::string_view sPath)
{
    std::string sLower = PercentToStar(LowerText(WithoutNul(sPath)));
    if (!sLower.empty() && sLower.back() != '/' && sLower.find_first_of("*?") == std::string::npos) {
        sLower += '/';
    }
    return SqlQuote(GlobEscapeBrackets(sLower)) + "*";
}

std::string PathGlobClause(std::string_view sPath)
{
    // Without this test the pattern would be a bare "*", a condition that filters nothing.
    if (sPath.empty()) {
        return {};
    }
    // A typed "/home/an*" has just received a second star, which the collapse removes. It can run
    // over the whole clause because the fixed part holds no star.
    return CollapseStars("P.PathLower GLOB'" + PathGlobPattern(sPath) + "'");
}

std::string ModifiedRangeClause(int64_t nAfter, int64_t nBefore)
{
    std::string sOut;
    // Both bounds are exclusive: with 100 and 200, a ModN of exactly 100 or 200 is left out.
    if (nAfter != 0) {
        sOut += "U.ModN > " + std::to_string(nAfter);
    }
    if (nBefore != 0) {
        if (!sOut.empty()) {
            sOut += " AND ";
        }
        sOut += "U.ModN < " + std::to_string(nBefore);
    }
    return sOut;
}

std::string DomainClause(const CSearchRequest& request)
{
    if (!request.pDomainExtIds) {
        return {};
    }
    const CUIntArray& arr = *request.pDomainExtIds;
    if (arr.size() == 1) {
        return "U.ExtID=" + std::to_string(arr[0]);
    }
    // An empty array passes through to "IN()", which SQLite accepts.
    std::string sList;
    for (std::size_t i = 0; i < arr.size(); ++i) {
        if (i) {
            sList += ',';
        }
        sList += std::to_string(arr[i]);
    }
    return "U.ExtID IN(" + sList + ")";
}

std::string LimitClause(const CSearchRequest& request)
{
    const int nRows = request.nMaxRows < 0 ? 0 : request.nMaxRows;
    // Widened before the addition, so that the largest int gives 2147483648 instead of
    // overflowing.
    const long long nLimit = static_cast<long long>(nRows) + 1;
    return " LIMIT " + std::to_string(nLimit);
}

bool ApplyFixedTag(std::string_view sWord, CTagFlags& flags, bool bOmit)
{
    for (const FixedTag& tag : s_aFixedTags) {
        if (EqualsNoCase(sWord, tag.pszTag)) {
            if (bOmit) {
                // The setter knows only the typed form, so it fills an empty record and AddOmitted
                // carries its one flag across: "-#TextUnicode8" sets nNotEncoding to 4 and leaves
                // nEncoding alone.
                CTagFlags typed;
                tag.fnApply(typed);
                flags.AddOmitted(typed);
            } else {
                tag.fnApply(flags);
            }
            return true;
        }
    }
    return false;
}

bool IsFixedTag(std::string_view sWord)
{
    // A throwaway record, so that the test uses the same table as the parsing.
    CTagFlags flags;
    return ApplyFixedTag(sWord, flags);
}

// Flags of several terms add up, but an encoding is a single number, so the last one wins within
// each form: "#TextAscii #TextUnicode8" leaves nEncoding at 4.
CTagFlags ParseTagTerms(const CQuery& query)
{
    CTagFlags flags;
    for (const auto& pTerm : query.aTerms) {
        const std::string& sText = pTerm->sText;
        // The length test comes first and keeps sText[0] from being read on an empty text. The
        // result of ApplyFixedTag is not needed: a '#' word outside the table sets no flag.
        if (CharCount(sText) >= 2 && sText[0] == '#') {
            ApplyFixedTag(sText, flags, pTerm->bOmit);
        }
    }
    return flags;
}

std::string PlanTable(const CQueryTerm& term)
{
    if (term.nPlanID >= 0) {
        return "zPlan_" + std::to_string(term.nPlanID);
    }
    std::string sUnion;
    for (const auto& [nPart, sIdsIn] : term.mapPartitionIds) {
        std::string sIds = sIdsIn;
        // A comma left at the end would make "IN(5,9,)", a syntax error; "5,9, " is cut to "5,9".
        while (!sIds.empty() && (sIds.back() == ',' || sIds.back() == ' ')) {
            sIds.pop_back();
        }
        if (nPart < 0 || sIds.empty()) {
            continue;
        }
        if (!sUnion.empty()) {
            // UNION ALL keeps equal rows. A file with the same UseCt in two partitions would lose
            // one of them under plain UNION, and its sum would be too low.
            sUnion += " UNION ALL ";
        }
        sUnion += "SELECT Fid,UseCt FROM fwc" + std::to_string(nPart) + " WHERE WordID IN(" + sIds + ")";
    }
    if (sUnion.empty()) {
        // Has the two expected columns but no row, so the statement around it stays valid.
        return "(SELECT 0 AS FileID,0 AS UseCt WHERE 0)";
    }
    // One row per file, so that the join does not repeat a file: rows (7,2) and (7,3) become
    // (7,5).
    return "(SELECT Fid AS FileID,SUM(UseCt) AS UseCt FROM (" + sUnion + ") GROUP BY Fid)";
}

void AddTagClauses(CClauseList& list, const CTagFlags& flags, MLiteDb* pDb, CLogMgr* pLog)
{
    // An omitted tag keeps the files without it; these conditions hold whatever the typed tags add.
    if (flags.bNotLogs && pDb && pLog) {
        const std::string sLogPath = pLog->GetLogPath();
        const int nPathID = sLogPath.empty() ? -1 : pDb->QueryPathID(sLogPath);
        // A log folder without a Path row adds no condition.
        if (nPathID >= 0) {
            list.Add("U.PathID<>" + std::to_string(nPathID));
        }
    }
    if (flags.bNotNoData) {
        list.Add("U.TagNoData=0");
    }
    if (flags.bNotNoOpen) {
        list.Add("U.TagNoOpen=0");
    }
    if (flags.bNotTooBig) {
        list.Add("U.TagTooBig=0");
    }
    if (flags.bNotHighAscii) {
        list.Add("U.TagHasHighAscii=0");
    }
    if (flags.bNotPathTooLong) {
        list.Add("U.TagPathTooLong=0");
    }
    if (flags.nNotEncoding != 0) {
        list.Add("U.TagEncoding<>" + std::to_string(flags.nNotEncoding));
    }
    if (flags.bNotAnyUnicode) {
        list.Add("U.TagEncoding<=1");
    }
    if (flags.bLogs && pDb && pLog) {
        const std::string sLogPath = pLog->GetLogPath();
        const int nPathID = sLogPath.empty() ? -1 : pDb->QueryPathID(sLogPath);
        if (nPathID >= 0) {
            list.Add("U.PathID=" + std::to_string(nPathID));
            // The typed tags below are skipped, but the omitted ones above are already in the
            // list: "#Logs -#NoData" gives TagNoData=0 and the PathID condition. Without a folder
            // row control goes on to the other typed tags.
            return;
        }
    }
    if (flags.bNoData) {
        list.Add("U.TagNoData=1");
    }
    if (flags.bNoOpen) {
        list.Add("U.TagNoOpen=1");
    }
    if (flags.bTooBig) {
        list.Add("U.TagTooBig=1");
    }
    if (flags.bHighAscii) {
        list.Add("U.TagHasHighAscii=1");
    }
    if (flags.bPathTooLong) {
        list.Add("U.TagPathTooLong=1");
    }
    if (flags.nEncoding != 0) {
        list.Add("U.TagEncoding=" + std::to_string(flags.nEncoding));
    }
    if (flags.bAnyUnicode) {
        list.Add("U.TagEncoding>1");
    }
}

} // namespace zu
