// The rows of a search result: what the main window's result list shows, what the tester counts and what
// the tests check, without any widget. The query engine loads a prepared search statement into it and
// ranks the rows; phrase verification removes rows and puts phrase counts in; the window's list view
// reads rows and column texts from it and sorts it by a column.
//
// Columns (GetItemText): 0 name, 1 extension, 2 type (empty; the window may describe it), 3 score (the
// rank figure; empty for a search without words), 4 folder, 5 size in bytes, 6 modified, 7 created,
// 8 rank position (the loader's order, for sorting when column 3 is empty), 9 indexed, 10 words indexed,
// 11 indexing milliseconds, 12 distinct words, 13 product version.
//
// Ranking (Rank), over the rows loaded:
// - Count (rank mode 1): by the score, highest first; the score is the sum over the search's words of
//   their use counts in the file times their weights (plus 1 per file-type tag). Column 3 shows it.
// - Relevance (rank mode 0, and any other value): by a weighted average of four figures, each scaled to
//   0..1 across the loaded rows:
//     Hits        score / highest score                                      weight 0.50
//     HitsDensity (score / words indexed in the file), over the highest density  weight 0.25
//     ModifiedDate  (ModN - oldest ModN) / (newest - oldest); 1 when all equal    weight 0.15
//     ModifiedFrequency  ModGen / highest ModGen; 0 when none changed           weight 0.10
//   times 100; column 3 shows it with one decimal.
// - Ties, in both modes: the higher score, then the newer file, then the name (byte order), then the
//   lower FileID. A search without words (no score column) is ordered newest file first, then by name.
// The ranking sees only the rows the statement returned (its LIMIT is nMaxRows + 1).
//
// Threading: one thread (the UI thread, or the tester's).
#pragma once

#include "base/util/ZuContainers.h"
#include "query/CResultRow.h"

#include <cstdint>
#include <string>
#include <vector>

class MLiteDb;
class MLiteStmt;

class CResultRows
{
public:
    enum EColumn : int
    {
        kColName = 0,
        kColExt = 1,
        kColType = 2,
        kColScore = 3,
        kColFolder = 4,
        kColSize = 5,
        kColModified = 6,
        kColCreated = 7,
        kColRankPos = 8,
        kColIndexed = 9,
        kColWords = 10,
        kColIdxDur = 11,
        kColDistinct = 12,
        kColVersion = 13,
        kColumnCount = 14,
    };
    static constexpr int kRankRelevance = 0;
    static constexpr int kRankCount = 1;

    // Replaces the rows by those of pStmt (a search statement: the eleven leading columns, then the
    // score when it has a twelfth column), stepped from its start to its end, then ranks them by
    // nRankMode.
    // - pRowMap, when given, holds FileIDs (as keys) that must stay out of the listing: the files that
    //   phrase verification removed from this search, so that a reload keeps them out.
    // - psExt, when given, keeps only the rows whose extension equals it (".pdf", compared without
    //   regard to case).
    // - pExtRowCounts, when given, gets one more for each listed row's extension.
    // - mapPaths (PathID -> folder) gives the folders; a PathID it lacks is read from table Path of pDb
    //   and added.
    // - bLoaderFlag := true when the statement has no score column (the window then sorts by column 8),
    //   else false.
    // - bReload: the statement was loaded before (only the rows change; nothing else differs).
    // False when the statement is missing or a step fails (the rows read until then stay listed).
    bool LoadAdoRecord_ZuFinderResults2(int nRankMode, bool bSimpleLayout, CMapStrToInt* pExtRowCounts,
                                        const CMapIntToInt* pRowMap, const std::string* psExt, CMapIntToStr& mapPaths,
                                        MLiteDb* pDb, MLiteStmt* pStmt, bool& bLoaderFlag, bool bReload);

    // The same for rows read already (ReadRow), in order: part after part. The parts are emptied.
    void LoadReadRows(int nRankMode, bool bSimpleLayout, CMapStrToInt* pExtRowCounts, const CMapIntToInt* pRowMap,
                      CMapIntToStr& mapPaths, MLiteDb* pDb, bool bWithScore,
                      std::vector<std::vector<CResultRow>>& arrParts);
    // Reads the current row of a search statement (the eleven leading columns, then the score when
    // bWithScore) into row, with its extension; the folder is left to the load. Any thread may call it
    // for its own statement.
    static void ReadRow(MLiteStmt& stmt, bool bWithScore, CResultRow& row);

    // Ranks the rows by nRankState as the file comment says, puts them in ranked order (column 8) and
    // leaves the list sorted by column 3 descending (by column 8 ascending without scores).
    void Rank();
    // The same, after phrase verification changed scores.
    void ZuFinder_NormalizeScore() { Rank(); }

    void DeleteAllItems();
    void DeleteItem(int nRow);
    int GetItemCount() const { return static_cast<int>(m_arrOrder.size()); }
    // The row listed at position nRow (0 .. GetItemCount() - 1).
    const CResultRow& Row(int nRow) const { return m_arrRows[m_arrOrder[static_cast<std::size_t>(nRow)]]; }
    CResultRow& Row(int nRow) { return m_arrRows[m_arrOrder[static_cast<std::size_t>(nRow)]]; }
    // The FileIDs of the listed rows, in their order.
    std::vector<int64_t> FileIDs() const;
    // Copies of the listed rows, in their order (for callers that walk them once).
    std::vector<CResultRow> Rows() const;
    // The full path of a row: its folder (a '/' added when missing) and its name.
    std::string FullPath(int nRow) const;

    // The text of a column (see the file comment); "" for a row or column out of range.
    std::string GetItemText(int nRow, int nCol) const;

    // Sorts the rows by a column (stable; numbers and times by value, texts by byte order). Column 3
    // sorts by the rank (descending = best first).
    void SortColumn(int nCol, bool bAscending);
    int GetSortColumn() const { return m_nSortCol; }
    bool IsSortAscending() const { return m_bSortAscending; }

    // Counted up by every change of the rows, so that a view knows to refresh.
    uint64_t Generation() const { return m_nGeneration; }
    void Touch() { ++m_nGeneration; }

    int nMaxRows = 5000;             // the search's row limit (the window shows "returned / found" above it)
    int nTermCount = 0;              // terms of the search
    int nRankState = kRankRelevance; // rank mode of the last load
    bool bSimpleLayout = false;
    bool bHasScore = false;  // the last load had a score column
    bool bUpdated = false;   // phrase verification changed a score
    bool bNormalize = false; // the scores were normalised after phrase verification

    // The extension of a file name as the indexer reads it (lower-cased, with its dot; "" for none).
    static std::string FileExt(const std::string& sName);
    // Local time "YYYY-MM-DD HH:MM" of a 100-ns tick count since 1601; "" for 0.
    static std::string FormatFileTime(int64_t nTicks);

private:
    struct CLoadState;
    void _BeginLoad(CLoadState& state, bool bWithScore, std::size_t nRowsHint);
    // Applies the load's filters to a row read and gives it its folder (and counts its extension); false
    // when the row stays out.
    bool _AcceptRow(CLoadState& state, CResultRow& row);
    void _FinishLoad();

    std::vector<CResultRow> m_arrRows; // the rows loaded (removed ones stay until the next load)
    std::vector<uint32_t> m_arrOrder;  // the listed rows: indexes into m_arrRows, in list order
    int m_nSortCol = kColScore;
    bool m_bSortAscending = false;
    uint64_t m_nGeneration = 0;
};
