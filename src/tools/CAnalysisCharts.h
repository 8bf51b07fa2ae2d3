// The analysis charts' data: what the index holds, read from the index database as one chart at a time
// ("What"): files, total size and index records per extension, rows per word partition table; and the two
// text reports, one about the partition tables and one about every table of the database, saved in the
// export folder. Nothing here writes to the index.
//
// An extension subset (ExtIDs) narrows the per-extension charts; it reaches the statements as bound
// parameters, never as text.
//
// Threading: one thread at a time per object, on that thread's own connection (the dialog runs it on its
// worker over a read-only connection of its own).
#pragma once

#include "platform/ZuStatus.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

class MLiteDb;

// The charts and reports by their What value (the combo lists them in another order, WhatItems).
enum EAnalysisWhat
{
    awIndexSize = 0,
    awFilesSize = 1,
    awFilesQuantity = 2,
    awPartWordCount = 3,
    awPartWord = 4,
    awPartReport = 5,
    awDbContentReport = 6,
};

struct CChartBar
{
    std::string sLabel;
    int64_t nValue = 0;
    int nColor = 0; // colour index (the What value)
};

struct CChartLine
{
    std::string sText;
    int nSize = 8; // relative size: 8 an ordinary header, 12 a large one
    bool bBold = false;
};

// One refresh's result: the chart's header, bars and footer, the description line, and for a report the
// path of the file written.
struct CAnalysisResult
{
    int nWhat = awFilesQuantity;
    std::vector<CChartLine> arrHeader;
    std::vector<CChartBar> arrBars;
    std::vector<CChartLine> arrFooter;
    std::string sDescription;
    std::string sReportPath; // the report written ("" none)
    // Ok; Cancelled when stopped; otherwise why the chart or report is missing.
    zu::Status status;
};

class CAnalysisCharts
{
public:
    struct WhatItem
    {
        const char* pszText;
        int nWhat;
    };
    // The combo's seven items in list order.
    static const std::vector<WhatItem>& WhatItems();
    // The description line of a What ("" for an unknown one).
    static std::string Description(int nWhat);
    // " WHERE ExtID IN(?1,?2,...,?n)" for n > 0, "" for none.
    static std::string WhereExtIds(size_t n);
    // The report files' names for the day of tNow (local time).
    static std::string PartitionReportName(std::time_t tNow);
    static std::string DatabaseContentName(std::time_t tNow);

    // Progress of a report: step of total; false asks the report to stop.
    using Progress = std::function<bool(int nStep, int nTotal)>;

    // arrExtIds: the subset (empty: every extension).
    CAnalysisCharts(MLiteDb& db, std::vector<int> arrExtIds = {});

    // ExtID -> extension text of the subset (or of all extensions). False when the statement fails.
    bool LoadExtTexts();
    const std::map<int, std::string>& ExtTexts() const { return m_mapExtText; }

    // The whole refresh of one What: a chart, or a report written through the database's export folder
    // (tNow dates its name and its "AnalyzedOn" line). Adds the "Generated in" footer. An unknown What
    // gives the status message "CCDlgAnalysis::_Refresh() Error: Unknown [What]" and nothing else.
    CAnalysisResult Refresh(int nWhat, const Progress& fnProgress = {}, std::time_t tNow = std::time(nullptr));

    // The pieces of Refresh, for tests and for callers that want the data alone.
    // Files per extension (awFilesQuantity), size (awFilesSize), index records (awIndexSize). False when
    // the statement does not prepare (the chart then has its header and no bars).
    bool ExtensionChart(int nWhat, CAnalysisResult& result);
    // Rows per WordCount (bWordCount) or Word partition table, ascending.
    bool PartitionChart(bool bWordCount, int nColor, CAnalysisResult& result, const Progress& fnProgress = {});
    // The partition report's text; false when a histogram statement fails or the report was stopped.
    bool PartitionReportText(std::string& sText, const Progress& fnProgress, std::time_t tNow);
    // The database content report's text; false when the report was stopped.
    bool DatabaseContentText(std::string& sText, const Progress& fnProgress);

    // The statistics of one list of tables (row counts), as the partition report writes it under label
    // sLabel; public for tests of its deciles.
    static std::string TableStats(const std::string& sLabel, std::vector<int64_t> arrRowCounts);
    // One line of the database content report.
    static std::string ContentLine(const std::string& sTable, int64_t nRows, int64_t nStats);
    // One line about the partition engine.
    static std::string EngineDetails();

    // The application's title with its version, for the partition report.
    std::string m_sAppTitle = "Zu-Finder";

private:
    // True once fnProgress asked to stop (and from then on).
    bool Stopped(const Progress& fnProgress, int nStep, int nTotal);
    bool BindSubset(class MLiteStmt* pStmt) const;
    bool TablePass(const std::vector<std::string>& arrTables, const std::string& sLabel, int nStepBase,
                   const Progress& fnProgress, int nTotal, std::string& sTables, std::string& sStats);

    MLiteDb& m_db;
    std::vector<int> m_arrExtIds;
    std::string m_sWhereExtIds;
    std::map<int, std::string> m_mapExtText;
    bool m_bStopped = false;
};
