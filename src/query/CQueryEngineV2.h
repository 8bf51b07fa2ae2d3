// The second-generation generator of the search SQL, the program's default. Given a parsed query, the
// search request and the file clause (the file-name pattern and domain as SQL, see BuildFileClause), it
// counts a few candidate sets cheaply (rows of the words' posting tables, files of the chosen extensions,
// matching folders, all cached for ten minutes in its CQueryCountCache), chooses the table that drives the
// join and whether a narrow pre-selection runs first, builds one SELECT with a score column, prepares it
// and writes a diagnostics report. A query without terms gets a plain filter SELECT. A query whose words
// begin with a wildcard is not planned here (Execute returns NothingToRun; the engine hands it to the v1 builder).
//
// The plans, by the table the statement starts from:
//   FwcDriven      Uri, joined to every word's posting rows (the database orders the joins)
//   WordFirst      the rarest word's posting rows, then the other words and the omitted words, then Uri
//                  (order fixed)
//   PathDriven     the matching folders, then their files (order fixed); PathPrefilter does that in an
//                  inner SELECT of file ids and scores, joined back to Uri
//   ExtDriven      the files of the chosen extensions (order fixed); ExtPrefilter does that in an inner
//                  SELECT that must use the ExtID index
//   P4Temp         a temporary table of the file ids whose names match a "*abc*" pattern
//   ReverseGlob    a "*.txt" style name pattern searched on the reversed name column; PayloadLate does that
//                  in an inner SELECT that must use the reversed-name index
//
// Every statement returns the eleven columns of kResultColumns, then the score (for a query with terms),
// and asks for nMaxRows + 1 rows. Outside text in the statement comes from the clause helpers of
// query/ZuSqlClauses.h, which quote and escape it once.
//
// Threading: one thread only (the caller's); the count cache and the temporary tables are not shared.
#pragma once

#include "base/util/ZuContainers.h"
#include "query/CQueryCountCache.h"
#include "query/CQueryEngineBase.h"
#include "query/CWordJoin.h"

#include <cstdint>
#include <string>
#include <vector>

class CQuery;
class CSearchRequest;
class MLiteStmt;

class CQueryEngineV2 : public CQueryEngineBase
{
public:
    // The eleven leading result columns of every search statement, in the order the result loader reads
    // them (CResultRows): FileID, ModGen, UriExtText, PathID, SizeBytes, ModN, CreN, IndN,
    // IdxWords_SumCt, IdxDur_MS, IdxWords_Distinct. A statement of a query with terms adds the score.
    static constexpr const char* kResultColumns = " U.FileID,U.ModGen,U.UriExtText,U.PathID,U.SizeBytes,U.ModN,"
                                                  "U.CreN,U.IndN,U.IdxWords_SumCt,IdxDur_MS,IdxWords_Distinct ";

    // A plan that the planner takes in place of its own choice, for the tests and for tuning. A choice
    // is taken only where its statement form is valid for the query (a path filter for the path plans,
    // an extension filter for the extension plans, a file clause for P4Temp, a reversed name pattern for
    // PayloadLate, a word term for WordFirst, terms for the pre-selections); otherwise the planner's own
    // choice stands and the notes say "Force(<name>) not applicable".
    enum class EPlanForce
    {
        None,
        FwcDriven,
        WordFirst,
        PathDriven,
        PathPrefilter,
        ExtDriven,
        ExtPrefilter,
        P4Temp,
        PayloadLate,
    };

    CQueryEngineV2();
    ~CQueryEngineV2() override;

    // Plans, builds and prepares the statement of one search.
    // - mapAlias and saTables receive every joined word or plan table (alias "C<n>" and table name both
    //   mapped to n; the table names in join order).
    // - bLoaderFlag is set false. pStmt receives the prepared statement (the caller hands it back to the
    //   database with StmtAutoDone) or nullptr.
    // - mapPaths (PathID -> folder) is loaded from table Path when it is empty.
    // - nDiagLevel above 0 appends the planner stats, the pre-selection's row count, the statement, its
    //   "SQL Meta" line, the row counts of the joined tables and the query plan to sDiag.
    // - nCountMode (0 at least, 1 exactly, 2 at most) and nCountMin are the word-count filter.
    // Returns Ran with a statement; NothingToRun for a query whose words begin with a wildcard or that
    // plans to nothing; Failed when the folder paths cannot be loaded, the pre-selection script fails
    // or the statement does not prepare (then the diagnostics, at every level, and the log hold
    // "Search Error" and the database's message).
    EBuildResult Execute(CMapStrToInt& mapAlias, const CSearchRequest& request, CQuery& query, std::string& sDiag,
                         bool& bLoaderFlag, const std::string& sFileClause, MLiteStmt*& pStmt, CMapIntToStr& mapPaths,
                         CStringArray& saTables, int nDiagLevel, bool bSimpleLayout, int nCountMode, int nCountMin);

    // The SELECT of a query without terms: the file clause, path, size and duration, and date conditions;
    // no score column. The rows come in the order of the file table (FileID) unless the file clause is a
    // name range of an index (a pattern that begins with a literal, or a reversed one).
    std::string _BuildFilterOnlySelect(const CSearchRequest& request, const std::string& sFileClause);

    // True when sFileClause is a name condition alone whose pattern begins with a wildcard and holds
    // another ("*mutex*"): no index range serves it.
    static bool IsInnerNameClause(const std::string& sFileClause);

    // The condition on the trigram index of the names (table UriNameTri) that a name clause alone
    // (IsInnerNameClause) can use: its GLOB on that table's column, when the pattern has at least three
    // literal characters in a row and no bracket; "" otherwise (then the index would not narrow it).
    static std::string NameTrigramCondition(const std::string& sFileClause);

    // True when the open database has the trigram index of the names (looked up through the count cache).
    bool HasNameTrigram();

    // The planned SELECT of a query with terms; also sets sPlannerStats, sPrefilterScript and the plan
    // outcome below. "" only without a database.
    std::string _ChoosePlan(CQuery& query, const CSearchRequest& request, const std::string& sFileClause,
                            CMapStrToInt& mapAlias, CStringArray& saTables, MLiteDb* pDbIn, CLogMgr* pLogIn,
                            bool bSimpleLayout, int nCountMode, int nCountMin, CQueryCountCache& cache);

    // The shape of a statement's joins, as the chosen plan gives it.
    struct CJoinShape
    {
        bool bForceCross = false;          // every join a CROSS JOIN: the tables are read in the order written
        bool bPathDriven = false;          // from the matching folders (Path P), then their files
        bool bP4 = false;                  // from the pre-selected file ids (_tfP4 T), then their files
        bool bWordFirst = false;           // from the rarest word's posting rows (see _BuildWordJoins)
        const char* pszUriIndex = nullptr; // the index the file table (Uri U) that the statement starts
                                           // from, or joins to the folders, must use; nullptr: the database's choice
    };

    // The FROM-and-JOIN text, the omit conditions and the score expression of a query's terms (see
    // CWordJoin). The count filter (count mode and minimum, when on) goes into the ON condition of every
    // include join; omit joins never carry it, so a file that holds an omitted word is never listed.
    // Under shape.bWordFirst the statement starts from the posting rows of the first WORD join in
    // row-estimate order (never from a wildcard's plan table), joins the omitted words to those rows and
    // only then the files (Uri); without a word join bWordFirst has no effect.
    void _BuildWordJoins(CQuery& query, std::string& sJoins, std::string& sOmits, std::string& sScore,
                         CMapStrToInt& mapAlias, CStringArray& saTables, MLiteDb& db, bool bSimpleLayout,
                         int nCountMode, int nCountMin, const CJoinShape& shape, CQueryCountCache& cache);

    // True when the include joins carry the word-count filter (nCountMode 0 at least, 1 exactly, 2 at
    // most nCountMin): not in the simple layout, not with phrases, not at its default "at least 1".
    static bool UsesCountFilter(const CQuery& query, bool bSimpleLayout, int nCountMode, int nCountMin);

    // The file clause of a search: up to three conditions joined by " AND ", in this order: the
    // extension shortcut "U.ExtID=<id>" (a pattern that is only an extension: ".pdf", "*.pdf"); the name
    // condition "U.UriExtTextLower GLOB'...'" or "='...'" (optionally with " AND U.ExtID=<id>" of the
    // pattern's extension), or for a pattern that begins with '*' or '?' and has no other wildcard the
    // reversed form "U.UriExtTextLowerReverse GLOB'...'"; the domain condition "U.ExtID=<id>" or
    // "U.ExtID IN(<ids>)" of request.pDomainExtIds (dropped when a reversed pattern's extension is one of
    // its ids). sPattern is the request's file-name pattern; it is lower-cased here, and '%' read as '*'.
    // Extension ids are looked up in pDb (none: no extension conditions).
    static std::string BuildFileClause(const std::string& sPattern, const CSearchRequest& request, MLiteDb* pDb);

    // 32-bit FNV-1a of a text as the "SQL Meta" line gives it: each byte taken as a signed char widened
    // to 16 bits before the exclusive-or (bytes from 0x80 contribute their value plus 0xFF00).
    static uint32_t MetaHash(const std::string& sText);

    std::string sPlannerStats;    // the "Duration CacheStats" line of the last planning
    std::string sPrefilterScript; // the P4Temp pre-selection script; empty for every other plan
    CQueryCountCache countCache;  // partition row counts and count statements, ten minutes each

    // The outcome of the last planning, for the diagnostics and the tests.
    std::string sPlanName; // "FwcDriven", "PathPrefilter", ... ("" for a filter-only search)
    bool bPlanPayloadLate = false;
    bool bPlanWordFirst = false;

    EPlanForce ePlanForce = EPlanForce::None; // see EPlanForce

    // The range form of the last planned statement, set when its rows are one word's posting rows in
    // file-id order, each joined to its file and nothing else (one word, no omitted word, no filter, no
    // count filter): the engine may then read the rows in ranges of file ids side by side. sRangeSql is
    // the statement with ?1 <= C0.Fid < ?2 added; sFidSql reads the word's first file ids in order, as
    // many as the statement's row limit (the rows it returns, when every posting row has its file).
    // Empty otherwise.
    struct CRangeForm
    {
        std::string sRangeSql;
        std::string sFidSql;
    };
    CRangeForm rangeForm;
};
