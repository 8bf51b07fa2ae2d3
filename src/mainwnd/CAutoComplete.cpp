// The index lookups of auto-complete.
#include "mainwnd/CAutoComplete.h"

#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIo.h"

#include <fmt/format.h>

#include <algorithm>

using namespace zu::mainwnd;

// Runs the index lookups behind auto-complete, with Select as the one place where a pattern is
// bound and rows are fetched. The public suggest calls build GLOB patterns and collect rows in one
// list, which is sorted last. File names and paths share PrefixThenContains, whose later steps
// fill only the places that earlier ones left free. Without a database, or when a statement can't
// be had or bound, the list stays as it was.
void CAutoComplete::Select(const std::string& sSql, const std::string& sPattern, int nLimit,
                           std::vector<std::string>& arr)
{
    if (!m_pDb || nLimit <= 0) {
        return;
    }
    const MLiteStmtPtr pStmt(m_pDb->StmtGet(sSql, false, true));
    if (!pStmt) {
        return;
    }
    if (pStmt->Bind_TextStatic(1, sPattern)) {
        m_pDb->SelectRows15(pStmt.get(), arr, nLimit, false, true);
    }
}

// The statements ask for as many more rows as the list holds already, so that rows skipped as
// duplicates of earlier ones do not shorten the list.

std::vector<std::string> CAutoComplete::SuggestWords(const CWordLookup& plan)
{
    std::vector<std::string> arr;
    m_sLastWordSql.clear();
    if (plan.bTags) {
        arr = FixedTags();
    } else if (plan.Wanted() && !plan.sTable.empty()) {
        // A table name can't be a bound parameter, so it is formatted in; the typed pattern is
        // still bound as ?1.
        m_sLastWordSql = fmt::format("select {} FROM {} where WordTextLower GLOB ?1 LIMIT {} ",
                                     CFullTextIo::WordCaseSql(), plan.sTable, plan.nLimit);
        Select(m_sLastWordSql, plan.sPattern, plan.nLimit, arr);
    }
    SortNoCase(arr);
    return arr;
}

// GLOB is case-sensitive: the pattern must arrive lowered to match the lowered column, while the
// row returns the name's own spelling.
void CAutoComplete::SelectFileNames(const std::string& sPattern, int nLimit, std::vector<std::string>& arr)
{
    Select(
        fmt::format("SELECT UriExtText FROM UriDistinct where UriExtTextLower GLOB ?1 LIMIT {}", nLimit + arr.size()),
        sPattern, nLimit, arr);
}

namespace {

// The longest run of characters other than '*' and '?' (bytes; enough to tell whether a trigram exists).
std::size_t LongestLiteralRun(const std::string& s)
{
    // A wildcard resets the run: "ab*cde?f" has runs of 2, 3 and 1, so the result is 3.
    std::size_t nRun = 0, nLongest = 0;
    for (char ch : s) {
        nRun = ch == '*' || ch == '?' ? 0 : nRun + 1;
        nLongest = std::max(nLongest, nRun);
    }
    return nLongest;
}

} // namespace

void CAutoComplete::SelectNamesContaining(const std::string& sLowered, int nLimit, std::vector<std::string>& arr)
{
    // Asked once per object; later lookups reuse the answer.
    if (m_nTrigram < 0 && m_pDb) {
        int nTables = 0;
        m_pDb->QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='UriNameTri'", nTables,
                           false);
        m_nTrigram = nTables > 0 ? 1 : 0;
    }
    const std::string sPattern = "*" + GlobKeepWildcards(sLowered) + "*";
    // A run under three characters gives the trigram index nothing to search by; such texts, and
    // those with '[', take the plain scan below.
    if (m_nTrigram == 1 && LongestLiteralRun(sLowered) >= 3 && sLowered.find('[') == std::string::npos) {
        // The names' trigram index finds the few names that hold a rare text without reading every name.
        Select(fmt::format("SELECT DISTINCT U.UriExtText FROM UriNameTri T CROSS JOIN Uri U ON U.FileID=T.rowid "
                           "WHERE T.UriExtTextLower GLOB ?1 LIMIT {}",
                           nLimit + arr.size()),
               sPattern, nLimit, arr);
        return;
    }
    SelectFileNames(sPattern, nLimit, arr);
}

void CAutoComplete::SelectPaths(const std::string& sPattern, int nLimit, std::vector<std::string>& arr)
{
    Select(fmt::format("SELECT Path FROM Path where PathLower GLOB ?1 LIMIT {}", nLimit + arr.size()), sPattern, nLimit,
           arr);
}

void CAutoComplete::SelectExtensions(const std::string& sPattern, int nLimit, std::vector<std::string>& arr)
{
    Select(fmt::format("select ExtText FROM Extension where ExtText GLOB ?1 LIMIT {}", nLimit + arr.size()), sPattern,
           nLimit, arr);
}

// With nLimit 10 and 7 prefix rows, left() is 3 and the next statement asks for 3 + 7 = 10 rows,
// enough even if all 7 come back.
template <typename SelectFn>
std::vector<std::string> CAutoComplete::PrefixThenContains(const std::string& sText, int nLimit, bool bExtensions,
                                                           SelectFn fnSelect)
{
    std::vector<std::string> arr;
    if (sText.empty() || nLimit <= 0) {
        return arr;
    }
    const std::string sLowered = LookupText(sText);
    const std::string sGlob = GlobKeepWildcards(sLowered);
    (this->*fnSelect)(sGlob + "*", nLimit, arr);
    const auto left = [&] { return nLimit - static_cast<int>(arr.size()); };
    if (bExtensions && sLowered[0] == '.' && left() > 0) {
        SelectExtensions(sGlob + "*", left(), arr);
    }
    if (left() > 0) {
        // SelectNamesContaining escapes the text and adds the stars itself, so it gets sLowered,
        // not sGlob.
        if (bExtensions) {
            SelectNamesContaining(sLowered, left(), arr);
        } else {
            (this->*fnSelect)("*" + sGlob + "*", left(), arr);
        }
    }
    // Prefix matches come first only in claiming places; the sort then mixes them with the rest.
    SortNoCase(arr);
    return arr;
}

std::vector<std::string> CAutoComplete::SuggestFileNames(const std::string& sText, int nLimit)
{
    return PrefixThenContains(sText, nLimit, true, &CAutoComplete::SelectFileNames);
}

std::vector<std::string> CAutoComplete::SuggestPaths(const std::string& sText, int nLimit)
{
    return PrefixThenContains(sText, nLimit, false, &CAutoComplete::SelectPaths);
}
