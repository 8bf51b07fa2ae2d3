// The v2 planner: what a search's file clause, words and filters say (CPlanFacts), the counts of the
// candidate sets that decide which table drives the join, the choice of plan and statement form, and the
// statement built from that choice. Each step reads and fills the facts; the thresholds that steer the
// choice are named below with what each protects.
#include "query/CQueryEngineV2.h"

#include "base/db/MLiteDb.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "query/CClauseList.h"
#include "query/CQuery.h"
#include "query/CSearchRequest.h"
#include "query/CTagFlags.h"
#include "query/ZuSqlClauses.h"

#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string_view>

namespace {

// ---- The planner's thresholds -------------------------------------------------------------------------

// A folder filter drives the join when it matches at most this many folders: beyond it, walking the
// folders' files costs more than reading a word's postings.
constexpr int kPathDrivenMaxFolders = 2000;
// Below this many postings the folder limit shrinks to a tenth of the postings, so that a rare word is
// never out-run by a walk over its folders.
constexpr int kPathLimitFullFwc = 20000;
constexpr int kPathLimitFwcDivisor = 10;
// The files below the matching folders are counted only up to this many folders: the count statement
// itself must stay cheap.
constexpr int kPathUriCountMaxFolders = 25000;
// With an extension filter at least this much rarer than the word, and more folders than this, the
// extension drives anyway: the files below the folders are estimated instead of counted.
constexpr int kPathUriSkipMinFolders = 4000;
constexpr long long kExtRarerThanFwc = 8;
// The estimate of files per folder where they are not counted.
constexpr long long kFilesPerFolderEstimate = 10;
// The folders' files drive the join when they are at most this many and at most a quarter of the word's
// postings: a larger set is better filtered from the postings side.
constexpr int kPathDrivenMaxFiles = 100000;
constexpr long long kPathFilesPerFwc = 4;
// The extension drives when its files times this factor stay within the word's postings: one word's
// postings are read in order and cheaply, several words' joins cost more per file.
constexpr long long kExtDrivenFactorOneWord = 4;
constexpr long long kExtDrivenFactorWords = 10;
// An inner name pattern ("*abc*") is pre-selected into a table of file ids when the rarest word has at
// least this many postings: below it the postings are the cheaper driver.
constexpr int kP4MinFwc = 500000;
// The distinct names are pre-selected first when the pattern has at least this many literal characters
// and matches at most kP4NamesMax distinct names: a short pattern matches too many names to gain.
constexpr long kP4NamesMinLiterals = 3;
constexpr int kP4NamesMax = 50000;

// ---- The parts of a file clause (CQueryEngineV2::BuildFileClause) that the planner reads ---------------

constexpr std::string_view kReversedColumn = "UriExtTextLowerReverse";
constexpr std::string_view kExtIdEquals = "ExtID=";
constexpr std::string_view kExtIdIn = "ExtID IN(";
constexpr std::string_view kNameGlob = "U.UriExtTextLower GLOB'";

// The Uri indexes that the pre-selections must use (the database would otherwise start elsewhere).
constexpr const char* kIndexPathID = "IDX_Uri_PathID";
constexpr const char* kIndexExtID = "IDX_Uri_ExtID";
constexpr const char* kIndexReversedName = "IDX_Uri_UriExtTextLowerReverse";

// What the planner knows of one search: read off the file clause, the words and the filters, counted in
// the index, and chosen.
struct CPlanFacts
{
    // The file clause.
    bool bReverse = false;    // a reversed name pattern ("*.txt" searched as "txt.*")
    int nExtId = 0;           // the extension of "ExtID=<id>" (0: none)
    std::string sExtList;     // the ids of "ExtID IN(<ids>)" ("": none)
    bool bExtFilter = false;  // either of the two
    std::string sNameLiteral; // the pattern of "U.UriExtTextLower GLOB'...'" as quoted there ("": none)
    bool bNameAlone = false;  // that condition is the whole clause
    std::string sNameTail;    // the blanks after it
    bool bFileClause = false; // the clause is not empty

    // The terms.
    int nTerms = 0;
    int nWords = 0; // include words with an id (no tags, no wildcards)
    int nOmits = 0;
    int nMinFwc = -1; // postings of the rarest of those words; -1: none counted
    bool HasFwc() const { return nMinFwc >= 0; }

    // The path filter and the counts of the candidate sets (-1: not counted).
    std::string sPathClause;
    bool bPathFilter = false;
    int nExtCt = -1;     // files of the extension filter
    int nPathCt = -1;    // folders of the path filter
    int nPathUriCt = -1; // files below those folders (counted or estimated)
    bool bPathUriEstimated = false;

    // The filters of the final statement.
    CTagFlags tags;
    bool bAnyTag = false;
    bool bNumFilter = false;
    bool bDateFilter = false;
    bool bPhrases = false;
    bool bUseCountFilter = false;

    // The choice.
    bool bPathDriven = false;
    bool bExtDriven = false;
    bool bP4 = false;
    bool bP4Names = false;
    std::string sNamesCondition; // the names pre-selection's condition on UriDistinct D
    bool bPathPrefilter = false;
    bool bExtPrefilter = false;
    bool bPayloadLate = false;
    bool bWordFirst = false;
};

// The counting side of a planning: the database, its count cache and the planner notes.
struct CPlanCounter
{
    MLiteDb& db;
    CQueryCountCache& cache;
    std::string& sNotes;

    int Count(const std::string& sSql) { return cache.GetCount(db, sSql); }
    void Note(const std::string& sNote)
    {
        if (!sNotes.empty()) {
            sNotes += ", ";
        }
        sNotes += sNote;
    }
};

int ClampToInt(long long n)
{
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// The decimal number at s[nPos] (after optional blanks); 0 when there is none.
int LeadingNumber(std::string_view s, std::size_t nPos)
{
    while (nPos < s.size() && s[nPos] == ' ') {
        ++nPos;
    }
    long long n = 0;
    bool bAny = false;
    while (nPos < s.size() && s[nPos] >= '0' && s[nPos] <= '9') {
        n = n * 10 + (s[nPos] - '0');
        if (n > INT_MAX) {
            return INT_MAX;
        }
        ++nPos;
        bAny = true;
    }
    return bAny ? static_cast<int>(n) : 0;
}

// The text of the SQL literal that starts at s[nBegin] (after its opening quote), up to its closing
// quote; a doubled quote belongs to the text. nEnd gets the position of the closing quote (npos: none).
std::string_view QuotedText(std::string_view s, std::size_t nBegin, std::size_t& nEnd)
{
    std::size_t n = nBegin;
    while ((n = s.find('\'', n)) != std::string_view::npos && n + 1 < s.size() && s[n + 1] == '\'') {
        n += 2;
    }
    nEnd = n;
    return s.substr(nBegin, n == std::string_view::npos ? std::string_view::npos : n - nBegin);
}

// A term that joins its posting or plan table: an include or omit word or wildcard with usable text.
// "#" words join too unless they are fixed tags or file-type tags (which filter on Uri's columns): a
// word such as "#include" is an ordinary indexed word.
bool IsTagTerm(const CQueryTerm& term)
{
    return term.nTypeID >= 0 || (!term.sText.empty() && term.sText[0] == '#' && zu::IsFixedTag(term.sText));
}

const char* PlanForceName(CQueryEngineV2::EPlanForce e)
{
    using E = CQueryEngineV2::EPlanForce;
    switch (e) {
    case E::FwcDriven:
        return "FwcDriven";
    case E::WordFirst:
        return "WordFirst";
    case E::PathDriven:
        return "PathDriven";
    case E::PathPrefilter:
        return "PathPrefilter";
    case E::ExtDriven:
        return "ExtDriven";
    case E::ExtPrefilter:
        return "ExtPrefilter";
    case E::P4Temp:
        return "P4Temp";
    case E::PayloadLate:
        return "PayloadLate";
    case E::None:
        break;
    }
    return "None";
}

// ---- The steps -----------------------------------------------------------------------------------------

void ReadFileClause(std::string_view sClause, CPlanFacts& f)
{
    f.bFileClause = !sClause.empty();
    f.bReverse = sClause.find(kReversedColumn) != std::string_view::npos;
    if (const std::size_t nEq = sClause.find(kExtIdEquals); nEq != std::string_view::npos) {
        f.nExtId = LeadingNumber(sClause, nEq + kExtIdEquals.size());
    } else if (const std::size_t nIn = sClause.find(kExtIdIn); nIn != std::string_view::npos) {
        const std::size_t nBegin = nIn + kExtIdIn.size();
        const std::size_t nClose = sClause.find(')', nBegin);
        f.sExtList = zu::Trim(sClause.substr(nBegin, nClose == std::string_view::npos ? nClose : nClose - nBegin));
    }
    f.bExtFilter = f.nExtId > 0 || !f.sExtList.empty();
    if (const std::size_t nGlob = sClause.find(kNameGlob); nGlob != std::string_view::npos) {
        std::size_t nEnd = 0;
        f.sNameLiteral = QuotedText(sClause, nGlob + kNameGlob.size(), nEnd);
        f.bNameAlone = nEnd != std::string_view::npos && zu::Trim(sClause.substr(0, nGlob)).empty() &&
                       zu::Trim(sClause.substr(nEnd + 1)).empty();
        if (f.bNameAlone) {
            f.sNameTail = sClause.substr(nEnd + 1);
        }
    }
}

// The words' postings: the smallest posting table of the include words. Only the choices for a file
// clause or a folder filter read that count, so without either the tables are not counted (a count
// walks the whole table: tens of milliseconds for a large partition).
void CountWords(CQuery& query, CPlanCounter& counter, CPlanFacts& f)
{
    const bool bCountTables = f.bFileClause || f.bPathFilter;
    for (const auto& pTerm : query.aTerms) {
        ++f.nTerms;
        CQueryTerm& term = *pTerm;
        if (term.bOmit) {
            ++f.nOmits;
        }
        if (term.bOmit || term.sText.empty() || IsTagTerm(term) || term.nWildcard == CQueryTerm::kLeadingWildcard ||
            term.nWordID < 0) {
            continue;
        }
        ++f.nWords;
        if (term.nTablePartition == -1) {
            term.nTablePartition = counter.db.Part_LookupTable5(term.sText);
        }
        if (bCountTables && term.nTablePartition >= 0) {
            const int nCount = counter.cache.GetFwcRowCount(counter.db, term.nTablePartition);
            if (nCount > 0 && (f.nMinFwc < 0 || nCount < f.nMinFwc)) {
                f.nMinFwc = nCount;
            }
        }
    }
}

// How many files the extension filter leaves.
void CountExtension(CPlanCounter& counter, CPlanFacts& f)
{
    if (!f.bExtFilter || !f.HasFwc()) {
        return;
    }
    if (f.nExtId > 0) {
        f.nExtCt = counter.Count(fmt::sprintf("SELECT COUNT(*) FROM Uri WHERE ExtID=%d", f.nExtId));
        counter.Note(fmt::sprintf("ExtGuard(ext%d=%d,fwc=%d)", f.nExtId, f.nExtCt, f.nMinFwc));
    } else {
        f.nExtCt = counter.Count(fmt::sprintf("SELECT COUNT(*) FROM Uri WHERE ExtID IN(%s)", f.sExtList));
        counter.Note(fmt::sprintf("ExtGuard(extIN=%d,fwc=%d)", f.nExtCt, f.nMinFwc));
    }
}

// The files below the matching folders: counted, or estimated where the extension is far the rarer set.
// (nFwc2: the smaller of the extension's files and the word's postings.)
void CountPathFiles(const std::string& sFileClause, int nFwc2, CPlanCounter& counter, CPlanFacts& f)
{
    if (f.bExtFilter && f.nExtCt > 0 && nFwc2 == f.nExtCt && f.nPathCt > kPathUriSkipMinFolders &&
        kExtRarerThanFwc * f.nExtCt <= static_cast<long long>(f.nMinFwc)) {
        f.nPathUriCt = ClampToInt(kFilesPerFolderEstimate * f.nPathCt);
        f.bPathUriEstimated = true;
        counter.Note(fmt::sprintf("PathUriEst(%d,skip)", f.nPathUriCt));
        return;
    }
    std::string sSql =
        fmt::sprintf("SELECT COUNT(*) FROM Path P CROSS JOIN Uri U ON U.PathID=P.PathID WHERE %s", f.sPathClause);
    if (!sFileClause.empty()) {
        sSql += " AND " + sFileClause;
    }
    f.nPathUriCt = counter.Count(sSql);
    counter.Note(fmt::sprintf("PathUriCt(%d)", f.nPathUriCt));
}

// The driving table when a folder or extension filter may be narrower than the words' postings.
void ChooseDriver(const CSearchRequest& request, const std::string& sFileClause, CPlanCounter& counter, CPlanFacts& f)
{
    if (f.bReverse) {
        return;
    }
    if (f.bPathFilter) {
        f.nPathCt = counter.Count(fmt::sprintf("SELECT COUNT(*) FROM Path P WHERE %s", f.sPathClause));
        counter.Note(fmt::sprintf("Path(%s)", request.sPath));
        const int nPathLimit =
            (!f.HasFwc() || f.nMinFwc >= kPathLimitFullFwc) ? kPathDrivenMaxFolders : f.nMinFwc / kPathLimitFwcDivisor;
        f.bPathDriven = f.nPathCt <= nPathLimit;
    }
    if (!f.bPathDriven && (f.bExtFilter || f.nWords <= 1) && f.HasFwc() && f.nPathCt > 0 &&
        f.nPathCt <= kPathUriCountMaxFolders) {
        const int nFwc2 = f.nExtCt >= 0 ? std::min(f.nExtCt, f.nMinFwc) : f.nMinFwc;
        CountPathFiles(sFileClause, nFwc2, counter, f);
        if (nFwc2 > 0 && !f.bPathUriEstimated && f.nPathUriCt >= 0 && f.nPathUriCt <= kPathDrivenMaxFiles &&
            kPathFilesPerFwc * f.nPathUriCt <= static_cast<long long>(nFwc2)) {
            f.bPathDriven = true;
        }
    }
    if (!f.bPathDriven && f.bExtFilter) {
        f.bExtDriven = true;
        if (!f.HasFwc() || f.nExtCt < 0) {
            // Nothing to compare with: keep the extension as the driver.
        } else if (!f.bPathFilter) {
            const long long nFactor = f.nWords <= 1 ? kExtDrivenFactorOneWord : kExtDrivenFactorWords;
            f.bExtDriven = static_cast<long long>(f.nExtCt) * nFactor <= f.nMinFwc;
        } else if (f.nPathUriCt < 0 && f.nPathCt > 0) {
            f.nPathUriCt = ClampToInt(kFilesPerFolderEstimate * f.nPathCt);
            f.bPathUriEstimated = true;
            counter.Note(fmt::sprintf("PathUriEst(%d)", f.nPathUriCt));
        }
    }
}

// Whether the distinct names of an inner pattern are few enough to pre-select first.
void CountP4Names(CPlanCounter& counter, CPlanFacts& f)
{
    if (!f.bNameAlone) {
        return;
    }
    f.sNamesCondition = "D.UriExtTextLower GLOB'" + f.sNameLiteral + "'" + f.sNameTail;
    const int nNamesCt = counter.Count("SELECT COUNT(*) FROM UriDistinct D WHERE " + f.sNamesCondition);
    f.bP4Names = nNamesCt >= 1 && nNamesCt <= kP4NamesMax;
    counter.Note(fmt::sprintf("P4Names(%d/%d)", nNamesCt, kP4NamesMax));
}

// P4: a "*abc*" name pattern against a very common word, without a narrower driver.
void ChooseP4(const std::string& sFileClause, CPlanCounter& counter, CPlanFacts& f)
{
    const std::string& sPattern = f.sNameLiteral;
    if (f.bReverse || f.bPathDriven || f.bExtDriven || f.bPathFilter || sFileClause.empty() || !f.HasFwc() ||
        f.nMinFwc < kP4MinFwc || sPattern.empty() || (sPattern[0] != '*' && sPattern[0] != '?') ||
        sPattern.find_first_of("*?", 1) == std::string::npos) {
        return;
    }
    const long nLiterals = std::count_if(sPattern.begin(), sPattern.end(), [](char c) { return c != '*' && c != '?'; });
    if (!f.bExtFilter && nLiterals >= kP4NamesMinLiterals) {
        CountP4Names(counter, f);
    }
    f.bP4 = true;
}

void ReadFilters(const CQuery& query, const CSearchRequest& request, bool bSimpleLayout, int nCountMode, int nCountMin,
                 CPlanFacts& f)
{
    f.tags = zu::ParseTagTerms(query);
    f.bAnyTag = f.tags.Any();
    f.bNumFilter = request.nSize >= 0 || request.nIdxDur >= 0;
    f.bDateFilter = request.nModAfter != 0 || request.nModBefore != 0;
    f.bPhrases = !query.caQuote.empty();
    f.bUseCountFilter = !bSimpleLayout && !f.bPhrases && !(nCountMode == 0 && nCountMin == 1);
}

// The statement's form: a pre-selection of file ids and scores for a folder, extension or reversed-name
// driver when no other filter needs the file's row inside it, or the start from the rarest word's rows.
void ChooseForm(const CQuery& query, const std::string& sFileClause, CPlanFacts& f)
{
    const bool bPlainFilters = !f.bNumFilter && !f.bDateFilter && !f.bAnyTag && !query.bTypeTags;
    f.bPathPrefilter = f.bPathDriven && f.nWords > 0 && bPlainFilters && sFileClause.empty();
    f.bExtPrefilter = f.bExtDriven && f.nWords > 0 && bPlainFilters && !f.bPathFilter;
    f.bPayloadLate = f.bReverse && f.nWords > 0 && bPlainFilters && !f.bPathFilter && !query.bOmitTerms;
    // From the rarest word's posting rows: for two or more words (or words with fixed tags), and also for
    // words with omitted words, whose rows are then excluded before any file's row is read (the
    // statement reads a Uri row only for a file that is listed).
    const bool bWordsOnly = !f.bPathDriven && !f.bExtDriven && !f.bReverse && !f.bP4 && !f.bPathFilter &&
                            sFileClause.empty() && !f.bNumFilter && !f.bDateFilter && !query.bTypeTags &&
                            !f.bUseCountFilter && !f.bPhrases;
    const bool bWordsWithoutOmits =
        !query.bOmitTerms && ((f.nWords >= 2 && f.nWords == f.nTerms) || (f.bAnyTag && f.nWords >= 1));
    const bool bWordsWithOmits = query.bOmitTerms && !f.bAnyTag && f.nWords >= 1 && f.nWords == f.nTerms - f.nOmits;
    f.bWordFirst = bWordsOnly && (bWordsWithoutOmits || bWordsWithOmits);
}

// A forced plan, where its statement form fits the query; false (the own choice kept) where it does not.
bool ApplyForce(CQueryEngineV2::EPlanForce eForce, CPlanCounter& counter, CPlanFacts& f)
{
    using E = CQueryEngineV2::EPlanForce;
    auto fnReset = [&f] {
        f.bPathDriven = f.bExtDriven = f.bP4 = f.bP4Names = false;
        f.bPathPrefilter = f.bExtPrefilter = f.bPayloadLate = f.bWordFirst = false;
    };
    switch (eForce) {
    case E::None:
        return true;
    case E::FwcDriven:
        fnReset();
        return true;
    case E::WordFirst:
        if (f.nWords < 1 || f.bReverse) {
            return false;
        }
        fnReset();
        f.bWordFirst = true;
        return true;
    case E::PathDriven:
    case E::PathPrefilter:
        if (!f.bPathFilter || f.bReverse || (eForce == E::PathPrefilter && f.nWords <= 0)) {
            return false;
        }
        fnReset();
        f.bPathDriven = true;
        f.bPathPrefilter = eForce == E::PathPrefilter;
        return true;
    case E::ExtDriven:
    case E::ExtPrefilter:
        if (!f.bExtFilter || f.bReverse || (eForce == E::ExtPrefilter && f.nWords <= 0)) {
            return false;
        }
        fnReset();
        f.bExtDriven = true;
        f.bExtPrefilter = eForce == E::ExtPrefilter;
        return true;
    case E::P4Temp:
        if (!f.bFileClause || f.bReverse) {
            return false;
        }
        fnReset();
        f.bP4 = true;
        if (!f.bExtFilter && !f.sNameLiteral.empty()) {
            CountP4Names(counter, f);
        }
        return true;
    case E::PayloadLate:
        if (!f.bReverse || f.nWords <= 0 || f.bPathFilter) {
            return false;
        }
        fnReset();
        f.bPayloadLate = true;
        return true;
    }
    return true;
}

// The P4 pre-selection: the file ids of the matching names into _tfP4 (through the distinct names when
// they are few).
std::string P4Script(const CPlanFacts& f, const std::string& sFileClause)
{
    constexpr const char* kDropTables = "DROP TABLE IF EXISTS _tfP4Names;\r\nDROP TABLE IF EXISTS _tfP4;\r\n";
    if (f.bP4Names) {
        return fmt::sprintf(
            "%sCREATE TEMP TABLE _tfP4Names(UriExtTextLower varchar(275) PRIMARY KEY);\r\n"
            "INSERT INTO _tfP4Names SELECT D.UriExtTextLower FROM UriDistinct D WHERE %s;\r\n"
            "CREATE TEMP TABLE _tfP4(FileID INTEGER PRIMARY KEY);\r\n"
            "INSERT INTO _tfP4 SELECT U.FileID FROM _tfP4Names N CROSS JOIN Uri U INDEXED BY IDX_Uri_UriExtText "
            "ON U.UriExtTextLower=N.UriExtTextLower;",
            kDropTables, f.sNamesCondition);
    }
    return fmt::sprintf("%sCREATE TEMP TABLE _tfP4(FileID INTEGER PRIMARY KEY);\r\n"
                        "INSERT INTO _tfP4 SELECT U.FileID FROM Uri U WHERE %s;",
                        kDropTables, sFileClause);
}

const char* PlanName(const CPlanFacts& f)
{
    return f.bP4              ? "P4Temp"
           : f.bPathPrefilter ? "PathPrefilter"
           : f.bExtPrefilter  ? "ExtPrefilter"
           : f.bPathDriven    ? "PathDriven"
           : f.bExtDriven     ? "ExtDriven"
           : f.bReverse       ? "ReverseGlob"
                              : "FwcDriven";
}

// The "Plan=" note with the counts that decided it.
std::string PlanNote(const CPlanFacts& f)
{
    std::string sPlan = std::string("Plan=") + PlanName(f);
    if (f.bPayloadLate) {
        sPlan += ", PayloadLate";
    }
    if (f.bWordFirst) {
        sPlan += ", WordFirst";
    }
    if (f.nPathCt >= 0) {
        sPlan += fmt::sprintf(" pathCt=%d", f.nPathCt);
    }
    if (f.nPathUriCt >= 0) {
        sPlan += fmt::sprintf(f.bPathUriEstimated ? " pathUriEst=%d" : " pathUriCt=%d", f.nPathUriCt);
    }
    if (f.nExtCt >= 0) {
        sPlan += fmt::sprintf(" extCt=%d", f.nExtCt);
    }
    return sPlan;
}

// The join shape that the chosen plan gives the word joins.
CQueryEngineV2::CJoinShape JoinShape(const CPlanFacts& f)
{
    CQueryEngineV2::CJoinShape shape;
    shape.bForceCross = f.bReverse || f.bPathDriven || f.bExtDriven || f.bP4;
    shape.bPathDriven = f.bPathDriven;
    shape.bP4 = f.bP4;
    shape.bWordFirst = f.bWordFirst;
    if (f.bPathPrefilter) {
        shape.pszUriIndex = kIndexPathID;
    } else if (f.bExtPrefilter) {
        shape.pszUriIndex = kIndexExtID;
    } else if (f.bPayloadLate) {
        shape.pszUriIndex = kIndexReversedName;
    }
    return shape;
}

// Every condition of the statement's WHERE.
std::string WhereText(const CPlanFacts& f, const CQuery& query, const CSearchRequest& request,
                      const std::string& sFileClause, const std::string& sOmits, MLiteDb* pDb, CLogMgr* pLog)
{
    CClauseList list;
    list.Add(sOmits);
    list.Add(f.sPathClause);
    if (!f.bP4) {
        list.Add(sFileClause);
    }
    list.Add(zu::NumericCompareClause(request));
    list.Add(zu::ModifiedRangeClause(request.nModAfter, request.nModBefore));
    if (f.bAnyTag) {
        zu::AddTagClauses(list, f.tags, pDb, pLog);
    }
    if (query.bTypeTags) {
        for (const auto& pTerm : query.aTerms) {
            if (pTerm->nTypeID >= 0) {
                list.Add(fmt::sprintf("U.FtsAppID=%d", pTerm->nTypeID));
            }
        }
    }
    return list.ToWhere();
}

// The statement: one SELECT, or for a pre-selection an inner SELECT of file ids and scores joined back
// to the files.
std::string StatementText(const CPlanFacts& f, const std::string& sJoins, const std::string& sWhere,
                          const std::string& sScore, int nLimit)
{
    const char* pszColumns = CQueryEngineV2::kResultColumns;
    if (!f.bExtPrefilter && !f.bPayloadLate && !f.bPathPrefilter) {
        return fmt::sprintf("SELECT %s , (%s) \r\n%s\r\n%s LIMIT %d", pszColumns, sScore, sJoins, sWhere, nLimit);
    }
    const std::string sInner =
        fmt::sprintf("SELECT U.FileID, (%s) AS _Score \r\n%s\r\n%s LIMIT %d", sScore, sJoins, sWhere, nLimit);
    return fmt::sprintf("SELECT %s , (T._Score) \r\nFROM (\r\n%s\r\n) T\r\n   CROSS JOIN Uri AS U ON U.FileID=T.FileID "
                        " LIMIT %d",
                        pszColumns, sInner, nLimit);
}

// True when the statement's rows are one word's posting rows in file-id order, each joined to its file
// (the FwcDriven form of a single word whose join is the last text of the joins) and nothing else.
bool IsRangeForm(const CPlanFacts& f, const CQuery& query, const CStringArray& saTables, const std::string& sOmits,
                 const std::string& sWhere, bool bCountFilter)
{
    if (f.bP4 || f.bPathPrefilter || f.bExtPrefilter || f.bPathDriven || f.bExtDriven || f.bReverse || f.bPayloadLate ||
        f.bWordFirst || f.bPathFilter || bCountFilter || !sOmits.empty() || !sWhere.empty() ||
        query.aTerms.size() != 1 || saTables.size() != 1) {
        return false;
    }
    const CQueryTerm& term = *query.aTerms.front();
    return !term.bOmit && term.nWildcard == CQueryTerm::kNoWildcard && term.nPlanComplexity < 1 && term.nWordID >= 0 &&
           term.nTypeID < 0 && term.nTablePartition >= 0 &&
           saTables.front() == fmt::sprintf("fwc%d", term.nTablePartition);
}

} // namespace

bool CQueryEngineV2::IsInnerNameClause(const std::string& sFileClause)
{
    CPlanFacts f;
    ReadFileClause(sFileClause, f);
    const std::string& sPattern = f.sNameLiteral;
    return f.bNameAlone && !f.bReverse && !f.bExtFilter && sPattern.size() >= 2 &&
           (sPattern[0] == '*' || sPattern[0] == '?') && sPattern.find_first_of("*?", 1) != std::string::npos;
}

std::string CQueryEngineV2::NameTrigramCondition(const std::string& sFileClause)
{
    CPlanFacts f;
    ReadFileClause(sFileClause, f);
    const std::string& sPattern = f.sNameLiteral;
    if (!f.bNameAlone || sPattern.find_first_of("[]") != std::string::npos) {
        return {};
    }
    // The longest run of literal characters (UTF-8 continuation bytes do not count; a doubled quote is one).
    int nRun = 0;
    int nLongest = 0;
    for (std::size_t i = 0; i < sPattern.size(); ++i) {
        const char ch = sPattern[i];
        if (ch == '*' || ch == '?') {
            nRun = 0;
        } else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80 &&
                   !(ch == '\'' && i > 0 && sPattern[i - 1] == '\'')) {
            nLongest = std::max(nLongest, ++nRun);
        }
    }
    if (nLongest < 3) {
        return {};
    }
    return "UriExtTextLower GLOB'" + sPattern + "'";
}

bool CQueryEngineV2::HasNameTrigram()
{
    return pDb && pDb->IsOpen() &&
           countCache.GetCount(
               *pDb, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='UriNameTri')") > 0;
}

std::string CQueryEngineV2::_ChoosePlan(CQuery& query, const CSearchRequest& request, const std::string& sFileClause,
                                        CMapStrToInt& mapAlias, CStringArray& saTables, MLiteDb* pDbIn, CLogMgr* pLogIn,
                                        bool bSimpleLayout, int nCountMode, int nCountMin, CQueryCountCache& cache)
{
    sPlanName.clear();
    bPlanPayloadLate = false;
    bPlanWordFirst = false;
    sPrefilterScript.clear();
    if (!pDbIn) {
        return {};
    }
    MLiteDb& db = *pDbIn;
    const auto tStart = std::chrono::steady_clock::now();
    cache.BeginPlanning(db);
    CPlanCounter counter{db, cache, cache.sPlannerNotes};

    CPlanFacts f;
    ReadFileClause(sFileClause, f);
    f.sPathClause = zu::PathGlobClause(request.sPath);
    f.bPathFilter = !f.sPathClause.empty();
    CountWords(query, counter, f);
    CountExtension(counter, f);
    ChooseDriver(request, sFileClause, counter, f);
    ChooseP4(sFileClause, counter, f);
    ReadFilters(query, request, bSimpleLayout, nCountMode, nCountMin, f);
    ChooseForm(query, sFileClause, f);
    if (!ApplyForce(ePlanForce, counter, f)) {
        counter.Note(fmt::sprintf("Force(%s) not applicable", PlanForceName(ePlanForce)));
    }
    if (f.bP4) {
        sPrefilterScript = P4Script(f, sFileClause);
        counter.Note(fmt::sprintf("P4Temp(fwc=%d,%s)", f.nMinFwc, f.bP4Names ? "names" : "uri"));
    }

    sPlanName = PlanName(f);
    bPlanPayloadLate = f.bPayloadLate;
    bPlanWordFirst = f.bWordFirst;
    counter.Note(PlanNote(f));

    std::string sJoins;
    std::string sOmits;
    std::string sScore;
    _BuildWordJoins(query, sJoins, sOmits, sScore, mapAlias, saTables, db, bSimpleLayout, nCountMode, nCountMin,
                    JoinShape(f), cache);

    const double dMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
    const std::string& sNotes = cache.sPlannerNotes;
    sPlannerStats = sNotes.empty() ? fmt::sprintf("Duration CacheStats    =%.1f\r\n", dMs)
                                   : fmt::sprintf("Duration CacheStats    =%.1f | %s\r\n", dMs, sNotes);

    if (f.bPathFilter && !f.bPathDriven) {
        sJoins += f.bReverse ? "\r\n   CROSS JOIN Path P ON P.PathID=U.PathID "
                             : "\r\n   INNER JOIN Path P ON P.PathID=U.PathID ";
    }
    const std::string sWhere = WhereText(f, query, request, sFileClause, sOmits, pDbIn, pLogIn);
    const int nLimit = std::max(request.nMaxRows, 0) + 1;
    if (IsRangeForm(f, query, saTables, sOmits, sWhere, UsesCountFilter(query, bSimpleLayout, nCountMode, nCountMin))) {
        const CQueryTerm& term = *query.aTerms.front();
        rangeForm.sRangeSql = StatementText(f, sJoins + "AND C0.Fid>=?1 AND C0.Fid<?2 ", sWhere, sScore, nLimit);
        rangeForm.sFidSql = fmt::sprintf("SELECT Fid FROM fwc%d WHERE WordID=%d ORDER BY Fid LIMIT %d",
                                         term.nTablePartition, term.nWordID, nLimit);
    }
    return StatementText(f, sJoins, sWhere, sScore, nLimit);
}

bool CQueryEngineV2::UsesCountFilter(const CQuery& query, bool bSimpleLayout, int nCountMode, int nCountMin)
{
    return !bSimpleLayout && query.caQuote.empty() && !(nCountMode == 0 && nCountMin == 1);
}
