// The first-generation generator of the search SQL. It works without a planner: from the parsed query,
// the search request and the lower-cased file-name pattern it builds one SELECT whose joins follow the
// order of the query terms (the database chooses the join order), joins a wildcard term's materialised
// plan table zPlan_<id>, loads the folder paths once, prepares the statement and writes a diagnostics
// report. The engine uses it when the v2 engine is switched off and for every query that holds a term
// beginning with a wildcard, which the v2 planner does not handle; the tester drives an instance of its
// own.
//
// Statement shapes (the eleven result columns of kResultColumns first, then, for a query with terms, the
// score when a term contributes one):
//   terms            SELECT cols, (C0.UseCt)+(C1.UseCt*3)+(1) FROM Uri AS U
//                        INNER JOIN fwc12 C0 ON C0.Fid=U.FileID AND C0.WordID=41
//                        INNER JOIN zPlan_7 C1 ON C1.FileID=U.FileID
//                        LEFT JOIN fwc3 C2 ON C2.Fid=U.FileID AND C2.WordID=7
//                        INNER JOIN Path P ON P.PathID=U.PathID
//                    WHERE C2.Fid IS NULL AND U.FtsAppID=.. AND P.PathLower GLOB'..*' AND <filters> LIMIT n+1
//   no terms, path   SELECT cols FROM Uri AS U,Path AS P WHERE P.PathID=U.PathID AND <filters> LIMIT n+1
//   no terms         SELECT cols FROM Uri AS U WHERE <filters> LIMIT n+1
// The filters are the extension shortcut (U.ExtID=), the modification dates, the name condition
// (U.UriExtTextLower GLOB or =), the domain, the fixed "#" tags and the size and duration conditions.
//
// Outside text (the path and the name pattern) is written into the statement once, here: its single
// quotes doubled and its '[' escaped for GLOB, while the '*' and '?' the user typed stay wildcards.
//
// Threading: one thread only (the caller's); the extension-id cache and the row counts are not locked.
#pragma once

#include "base/util/ZuContainers.h"
#include "query/CQueryEngineBase.h"
#include "query/CTagFlags.h"

#include <string>

class CQuery;
class CQueryTerm;
class CSearchRequest;
class MLiteStmt;

class CQueryEngineV1 : public CQueryEngineBase
{
public:
    // The eleven leading result columns, in the order the result loader reads them (the same as the v2
    // engine's): FileID, ModGen, UriExtText, PathID, SizeBytes, ModN, CreN, IndN, IdxWords_SumCt,
    // IdxDur_MS, IdxWords_Distinct.
    static constexpr const char* kResultColumns = " U.FileID,U.ModGen,U.UriExtText,U.PathID,U.SizeBytes,U.ModN,"
                                                  "U.CreN,U.IndN,U.IdxWords_SumCt,IdxDur_MS,IdxWords_Distinct ";

    CQueryEngineV1();
    ~CQueryEngineV1() override;

    // Builds and prepares the statement of one search.
    // - pStmt receives the prepared statement (the caller hands it back with StmtAutoDone) or nullptr;
    //   bLoaderFlag is set false.
    // - mapAlias receives every joined table: the alias "C<i>" and the table name, both mapped to i, the
    //   term's position in query.aTerms. saTables receives the word tables (fwc<N>) joined, only with
    //   nDiagLevel above 1 (for the "Row Counts" section).
    // - mapPaths (PathID -> folder) is loaded from table Path when it is empty.
    // - mapExtIds (extension with its dot -> ExtID) caches the extension look-ups; ids of 1 or more found
    //   in the database are added, none is removed.
    // - nCountMode (0 at least, 1 exactly, 2 at most) and nCountMin are the word-count filter; it is on
    //   unless bSimpleLayout, the query has phrases, or it is "at least 1". It applies to the included
    //   words only: a file that holds an omitted word is never listed.
    // - sFileNameLower is the request's file-name pattern lower-cased by the caller.
    // - nDiagLevel not 0 appends the statement, the row counts of the joined tables (when bRowCounts and
    //   saTables is not empty) and the query plan to sDiag.
    // Returns Ran with a statement; NothingToRun for a query with a leading-wildcard term whose plan has
    // no tables; Failed when the database is not open, the paths cannot be loaded or the statement does
    // not prepare (then sDiag, at every level, holds the statement under "Search Query" and the
    // database's message under "Search Error", and the log gets the message).
    EBuildResult BuildAndPrepare(CMapStrToInt& mapAlias, const CSearchRequest& request, CQuery& query,
                                 std::string& sDiag, bool& bLoaderFlag, MLiteStmt*& pStmt, CMapIntToStr& mapPaths,
                                 CMapStrToInt& mapExtIds, CStringArray& saTables, int nDiagLevel, bool bSimpleLayout,
                                 int nCountMode, int nCountMin, const std::string& sFileNameLower);

    // True when sPattern names exactly one extension the index knows: ".pdf" or "*.pdf" (one '.', no '?',
    // no other '*'). Then sIdText holds its ExtID in decimal and sPattern is emptied; otherwise both are
    // unchanged. The id comes from mapExtIds, else from the database (and is then cached); an extension
    // the database does not know is not cached.
    bool _ExtensionShortcut(std::string& sPattern, std::string& sIdText, CMapStrToInt& mapExtIds);

    // The SELECT of a query with terms, without its LIMIT, into sSql. sNumeric is the size and duration
    // condition (or ""), sPathLower the lower-cased path filter with '%' read as '*' (or ""), sFilter the
    // conditions on U built by BuildAndPrepare (or ""). Sets nTablePartition of the word terms.
    void _BuildSelect(CMapStrToInt& mapAlias, const std::string& sNumeric, CQuery& query, std::string& sSql,
                      const std::string& sPathLower, const std::string& sFilter, CStringArray& saTables, int nDiagLevel,
                      bool bSimpleLayout, int nCountMode, int nCountMin);

    // The conditions on U of the request's file-name pattern (sFileNameLower, lower-cased), its dates and
    // sDomain (the domain clause), joined by " AND " ("" for none): an extension alone becomes an
    // extension id, a name with an extension also gets the extension's id as an extra condition.
    std::string _FileFilter(const CSearchRequest& request, const std::string& sFileNameLower,
                            const std::string& sDomain, CMapStrToInt& mapExtIds, int nDiagLevel, std::string& sDiag);
    // Appends to sSql the conditions of the fixed tags, then sNumeric (the size and duration condition);
    // nR counts the conditions sSql already has (0: the first opens its WHERE).
    void AppendTagConditions(std::string& sSql, std::size_t nR, const CTagFlags& tags, const std::string& sNumeric);

    // The extension a file of this name pattern would have, as the indexer reads extensions (from the
    // last '.', at most 17 characters, no white space), when the pattern's extension holds no wildcard
    // and nothing a file name cannot hold; "" otherwise. "rep*.PDF" gives ".PDF" (case is kept).
    static std::string PatternExtension(const std::string& sPattern);

    CMapStrToInt mapTableRows; // table name -> row count, for the diagnostics; kept while the object lives

private:
    // The diagnostics "Row Counts" section for the tables of saTables.
    void _AppendRowCounts(std::string& sDiag, CQuery& query, const CStringArray& saTables);
};
