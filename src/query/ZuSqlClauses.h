// The builders of single SQL conditions that both generations of the search SQL share: the file-name
// literal, the size and indexing-duration comparisons, the path pattern, the modification-date range, the
// domain's extension ids, the row limit, the fixed "#" tags, and the diagnostics banner. Every builder
// returns SQL text; only AddTagClauses looks a value up in the database.
//
// Outside text is made safe here, once: a single quote is doubled where the literal is written, and a
// literal that goes into GLOB has its '[' escaped as "[[]" (so "Photos [2019]" matches itself), while
// the '*', '?' (and '%', read as '*') that the user typed stay wildcards. A NUL byte, which no Linux
// name can hold, is dropped. Callers pass the texts exactly as typed.
//
// Threading: pure functions, except AddTagClauses (the caller's database thread).
#pragma once

#include "base/util/ZuStrings.h"
#include "query/CClauseList.h"
#include "query/CTagFlags.h"

#include <cstdint>
#include <string>
#include <string_view>

class CLogMgr;
class CQuery;
class CQueryTerm;
class CSearchRequest;
class MLiteDb;

namespace zu {

// A GLOB pattern for s in which every character is literal except '*' and '?': '[' becomes "[[]".
std::string GlobEscapeBrackets(std::string_view s);

// A GLOB pattern matching s literally: '[' , '*' and '?' each become a one-character class.
std::string GlobEscapeAll(std::string_view s);

// Appends "********* " + title + " ******************************\r\n" to sText.
void AppendDiagBanner(std::string& sText, std::string_view sTitle);

// The right-hand side of a condition on a text column for a name pattern. '%' becomes '*', then every
// non-overlapping "**" becomes "*" (one left-to-right pass). A pattern that held '%', '*' or '?' gives
// "GLOB'<pattern>' " ('[' escaped, quotes doubled), any other "='<pattern>' " (quotes doubled); both end
// with a blank. The result goes to sOut and also replaces sPattern. Case is not changed.
void MakeLiteralClause(std::string& sOut, std::string& sPattern);

// The column expression of the size filter by nSizeUnit: KB "((SizeBytes / 1024)+1)" (whole kilobytes
// plus one), MB/GB/TB "(SizeBytes / 1048576)" and so on, else "SizeBytes". The value to compare with
// is nSize unchanged.
std::string SizeColumnExpr(const CSearchRequest& request);
// The same for the indexing duration: "(IdxDur_MS / 1000)" for seconds, else "IdxDur_MS".
std::string DurationColumnExpr(const CSearchRequest& request);

// The size and duration conditions, " <expr> < n ", " <expr> >= n " or " <expr> == n " each (blanks
// kept), joined by " AND "; "" when neither filter is set (nSize and nIdxDur negative).
std::string NumericCompareClause(const CSearchRequest& request);

// The pattern of a path filter as it stands between the quotes of "P.PathLower GLOB'...'": the path
// lower-cased, '%' read as '*', a literal folder (no '*' or '?') given its trailing '/', '[' escaped,
// quotes doubled, then "*". The trailing '/' keeps a folder from matching its
// siblings: "/home/an" finds what lies in /home/an/, never /home/ann/.
std::string PathGlobPattern(std::string_view sPath);

// The path condition on alias P: "P.PathLower GLOB'<PathGlobPattern>'" with "**" collapsed to '*'.
// "" for an empty path.
std::string PathGlobClause(std::string_view sPath);

// "U.ModN > <after>" and/or "U.ModN < <before>" (joined by " AND "); a 0 bound is none; "" for none.
std::string ModifiedRangeClause(int64_t nAfter, int64_t nBefore);

// The domain condition on alias U for the request's pDomainExtIds: "U.ExtID=<id>" for one id,
// "U.ExtID IN(<id>,<id>...)" for several, in their order; "U.ExtID IN()" (matches nothing) for an empty
// domain; "" when there is no domain (null pointer).
std::string DomainClause(const CSearchRequest& request);

// The row limit of every search SELECT: " LIMIT <nMaxRows + 1>" (nMaxRows below 0 counts as 0).
std::string LimitClause(const CSearchRequest& request);

// The fixed tag named by a "#" word, compared whole and without regard to case, first match wins.
// Fills the one flag of the tag into flags (into its omitted form when bOmit: the word was typed with '-')
// and returns true; false (flags unchanged) for any other text.
bool ApplyFixedTag(std::string_view sWord, CTagFlags& flags, bool bOmit = false);
// True when sWord is one of the fixed tags.
bool IsFixedTag(std::string_view sWord);

// The fixed tags of a parsed query: every term whose sText has at least 2 characters and begins with '#'.
CTagFlags ParseTagTerms(const CQuery& query);

// Appends the tag conditions to list: with bLogs and a log folder that has a Path row only
// "U.PathID=<id>"; otherwise "U.TagNoData=1", "U.TagNoOpen=1", "U.TagTooBig=1", "U.TagHasHighAscii=1",
// "U.TagPathTooLong=1", "U.TagEncoding=<n>", "U.TagEncoding>1", each when its flag is set. db and log may
// be null (then "#Logs" finds no folder).
void AddTagClauses(CClauseList& list, const CTagFlags& flags, MLiteDb* pDb, CLogMgr* pLog);

// The joined table of a wildcard term, with the two columns FileID and UseCt: "zPlan_<id>", or, when its
// plan could not be stored (id below 0), a derived table: the word ids of each partition read straight
// from the posting tables and summed per file, so the term still matches exactly the files of its words.
// A term without word ids matches nothing.
std::string PlanTable(const CQueryTerm& term);

} // namespace zu
