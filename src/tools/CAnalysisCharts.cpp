/*
 * Turns counts from the index database into bar charts or text reports. Refresh is the entry: by
 * nWhat it runs a grouped scan of table Uri, counts the rows of the partition tables or builds one
 * of two long reports, and gathers bars, header, footer and status in one CAnalysisResult. The
 * constructor's extension subset becomes a WHERE text with numbered parameters, so a statement
 * built with it must go through BindSubset before its first step. The table loops ask Stopped
 * before each table; its flag m_bStopped holds until the next run resets it and tells a cancelled
 * report from a failed one.
 */
#include "tools/CAnalysisCharts.h"

#include "base/db/CZusPartition.h"
#include "base/db/MLiteDb.h"
#include "base/db/MLiteStmt.h"
#include "base/text/ZuText.h"
#include "base/util/CFormatNumeric.h"
#include "base/util/ZuStrings.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps durations right even when the system time is set during a run.
double SecondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string LocalTime(std::time_t t, const char* pszFormat)
{
    // localtime_r fills this local record, whereas localtime would share one static buffer between
    // threads.
    std::tm tmLocal{};
    localtime_r(&t, &tmLocal);
    // The longest format used in this file gives 19 characters for a four-digit year, so 64 bytes
    // leave ample room.
    char sz[64] = {};
    std::strftime(sz, sizeof sz, pszFormat, &tmLocal);
    return sz;
}

// The first two UTF-8 characters of s ("" for a missing one).
std::pair<std::string, std::string> FirstTwoChars(const std::string& s)
{
    // The lead byte tells the length: 0xC3 shifted right by 5 is 6, so two bytes. A byte that
    // cannot start a character counts as one, so the scan always moves on.
    auto charLen = [&](size_t i) -> size_t {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // Clipped to what is left, for a sequence cut off at the end of s.
        return std::min(n, s.size() - i);
    };
    if (s.empty()) {
        return {};
    }
    const size_t n1 = charLen(0);
    std::string s1 = s.substr(0, n1);
    std::string s2 = n1 < s.size() ? s.substr(n1, charLen(n1)) : std::string();
    return {s1, s2};
}

// (row count, table name) sorted by the row count, ascending; equal counts keep their list order.
using TableRows = std::vector<std::pair<int64_t, std::string>>;
void SortByRows(TableRows& arr)
{
    std::stable_sort(arr.begin(), arr.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

} // namespace

const std::vector<CAnalysisCharts::WhatItem>& CAnalysisCharts::WhatItems()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<WhatItem> s_arr = {
        {"Files Quantity", awFilesQuantity},
        {"Files Size", awFilesSize},
        {"Index Size", awIndexSize},
        {"Partition Size: WordCount", awPartWordCount},
        {"Partition Size: Word", awPartWord},
        {"Partition Size: Analysis to Notepad", awPartReport},
        {"Database Content: Analysis to Notepad", awDbContentReport},
    };
    return s_arr;
}

std::string CAnalysisCharts::Description(int nWhat)
{
    switch (nWhat) {
    case awIndexSize:
        return "This Graph shows which file types use the most space in your Zu-Finder Index.";
    case awFilesSize:
        return "This Graph shows which file types use the most space in your filesystem(s).";
    case awFilesQuantity:
        return "This Graph shows the most common types of files on your computer.";
    case awPartWordCount:
        return "This Graph shows WordCount partition sizes, which store wordbreaked file Content.";
    case awPartWord:
    case awPartReport:
        return "This Graph shows Word partition sizes, which store wordbreaked file meta data.";
    case awDbContentReport:
        return "This Graph runs database content queries.";
    // Refresh asks for the description before it has checked nWhat, so an unknown value must be
    // harmless here.
    default:
        return "";
    }
}

// Three ids give " WHERE ExtID IN(?1,?2,?3)". The leading blank is needed because LoadExtTexts
// appends the text straight to a table name. No ids give no clause, which means all extensions.
// The numbering from 1 must match BindSubset.
std::string CAnalysisCharts::WhereExtIds(size_t n)
{
    if (n == 0) {
        return "";
    }
    std::string s = " WHERE ExtID IN(";
    for (size_t i = 1; i <= n; ++i) {
        s += fmt::format("{}?{}", i == 1 ? "" : ",", i);
    }
    return s + ")";
}

// Only the local date goes into the name, so two reports of one day share it.
std::string CAnalysisCharts::PartitionReportName(std::time_t tNow)
{
    return "WordCount_Overview_" + LocalTime(tNow, "%Y.%m.%d") + ".csv";
}

std::string CAnalysisCharts::DatabaseContentName(std::time_t tNow)
{
    return "Database_Content" + LocalTime(tNow, "%Y.%m.%d") + ".csv";
}

std::string CAnalysisCharts::EngineDetails()
{
    return CZusPartition().GetEngineDetails();
}

// The WHERE text is sized from the member, since the parameter has been moved from by then.
// Members initialise in the order of their declaration, so m_arrExtIds must be declared before
// m_sWhereExtIds.
CAnalysisCharts::CAnalysisCharts(MLiteDb& db, std::vector<int> arrExtIds)
    : m_db(db), m_arrExtIds(std::move(arrExtIds)), m_sWhereExtIds(WhereExtIds(m_arrExtIds.size()))
{
}

// Once the callback has returned false it is not asked again, and later calls keep answering true.
// An empty callback never stops a run.
bool CAnalysisCharts::Stopped(const Progress& fnProgress, int nStep, int nTotal)
{
    if (!m_bStopped && fnProgress && !fnProgress(nStep, nTotal)) {
        m_bStopped = true;
    }
    return m_bStopped;
}

bool CAnalysisCharts::BindSubset(MLiteStmt* pStmt) const
{
    for (size_t i = 0; i < m_arrExtIds.size(); ++i) {
        // SQLite counts parameters from 1, the vector from 0. With an empty subset nothing is
        // bound and the result is true.
        if (!pStmt->Bind_Int(static_cast<int>(i) + 1, m_arrExtIds[i])) {
            return false;
        }
    }
    return true;
}

bool CAnalysisCharts::LoadExtTexts()
{
    m_mapExtText.clear();
    MLiteStmtPtr p = m_db.StmtGetPtr("SELECT ExtText,ExtID FROM Extension" + m_sWhereExtIds, false);
    if (!p || !BindSubset(p.get())) {
        return false;
    }
    while (p->Step_Row()) {
        m_mapExtText[p->GetColumn_Int(1)] = p->GetColumn_Text(0);
    }
    // The loop also ends when a step fails, so the error state tells a full read from a broken
    // one.
    return !p->HasError();
}

bool CAnalysisCharts::ExtensionChart(int nWhat, CAnalysisResult& result)
{
    const char* pszSql = nullptr;
    const char* pszHeader = nullptr;
    int nSize = 8;
    switch (nWhat) {
    case awFilesQuantity:
        // The braces take the WHERE text, which is empty without a subset, so one template serves
        // both cases.
        pszSql = "SELECT ExtID,Count(*) Ct FROM Uri {} GROUP BY ExtID ORDER BY Ct DESC";
        pszHeader = "Files Quantity";
        break;
    case awFilesSize:
        // Summed first and divided afterwards: two files of 600 KB make 1 MB, while dividing each
        // one first would give 0.
        pszSql = "SELECT ExtID,SUM(SizeKB)/1024 Sum FROM Uri {} GROUP BY ExtID ORDER BY Sum DESC";
        pszHeader = "Files Size";
        break;
    case awIndexSize:
        pszSql = "SELECT ExtID,SUM(IdxWords_Distinct) Sum FROM Uri {} GROUP BY ExtID ORDER BY Sum DESC";
        pszHeader = "Index Size (Records)";
        nSize = 12;
        break;
    default:
        // Any other choice leaves result untouched.
        return false;
    }
    result.arrBars.clear();
    result.arrHeader.push_back({pszHeader, nSize, false});
    // The template is picked at run time, so fmt cannot check it while compiling and needs
    // fmt::runtime.
    MLiteStmtPtr p = m_db.StmtGetPtr(fmt::format(fmt::runtime(pszSql), m_sWhereExtIds), false);
    if (!p || !BindSubset(p.get())) {
        result.status = zu::Status::Failed(m_db.GetLastErrorText());
        return false;
    }
    p->Timing_Start();
    while (p->Step_Row()) {
        const int nExtID = p->GetColumn_Int(0);
        const int64_t nValue = p->GetColumn_Int64(1);
        auto it = m_mapExtText.find(nExtID);
        // An id without a loaded text still gets its bar, with a label such as " (5)".
        const std::string sExt = it == m_mapExtText.end() ? std::string() : it->second;
        CChartBar bar;
        bar.nColor = nWhat;
        if (nWhat == awFilesQuantity) {
            bar.nValue = nValue;
            bar.sLabel = fmt::format("{} ({})", sExt, zu::GroupThousands(nValue));
        } else if (nWhat == awFilesSize) {
            // The sum is in megabytes; the bar counts whole gigabytes, the label tells the size.
            bar.nValue = nValue / 1024;
            // SmartSize is given kilobytes, hence the factor: a sum of 1536 MB makes a bar of 1
            // and passes 1,572,864. A type below one gigabyte has a bar of 0, but its label still
            // shows the size.
            bar.sLabel =
                fmt::format("{} ({})", sExt, CFormatNumeric::SmartSize(static_cast<double>(nValue) * 1024.0, 2));
        } else {
            // Bar and label both carry twice the sum, so the two must change together: a sum of
            // 500 counts as 1000.
            bar.nValue = 2 * nValue;
            bar.sLabel = fmt::format("{} ({})", sExt, zu::GroupThousands(2 * nValue));
        }
        result.arrBars.push_back(std::move(bar));
    }
    // Taken before the reset, while the statement is still as the loop left it.
    const bool bOk = !p->HasError();
    p->TimingStop_Reset();
    return bOk;
}

bool CAnalysisCharts::PartitionChart(bool bWordCount, int nColor, CAnalysisResult& result, const Progress& fnProgress)
{
    // Clears a stop left by an earlier run, which would otherwise end this one at its first table.
    m_bStopped = false;
    CStringArray arrNames;
    m_db.GetWordCount_TableNames4(arrNames, bWordCount);
    TableRows arr;
    const int nTotal = static_cast<int>(arrNames.size());
    for (int k = 0; k < nTotal; ++k) {
        if (Stopped(fnProgress, k, nTotal)) {
            // The counts so far are dropped and the bars in result stay as they were, because they
            // are replaced only after the full loop.
            result.status = zu::Status::Cancelled("");
            return false;
        }
        arr.emplace_back(m_db.QueryRowCt(arrNames[static_cast<size_t>(k)]), arrNames[static_cast<size_t>(k)]);
    }
    // Sorted only now because the counts arrive in name-list order; the smallest table becomes the
    // first bar.
    SortByRows(arr);
    result.arrBars.clear();
    result.arrHeader.push_back({"Partition Size (Records)", 12, false});
    for (const auto& [nRows, sName] : arr) {
        result.arrBars.push_back({fmt::format("{} ({})", sName, zu::GroupThousands(nRows)), nRows, nColor});
    }
    return true;
}

// Takes the counts by value because it sorts them; the deciles below depend on that ascending
// order.
std::string CAnalysisCharts::TableStats(const std::string& sLabel, std::vector<int64_t> arrRowCounts)
{
    std::stable_sort(arrRowCounts.begin(), arrRowCounts.end());
    const int64_t c = static_cast<int64_t>(arrRowCounts.size());
    const int64_t nSize = c / 10;
    int64_t nMin = 0;
    int64_t nMax = 0;
    int64_t nEmpty = 0;
    double dSum = 0;
    double arrDecile[10] = {};
    for (int64_t i = 0; i < c; ++i) {
        const int64_t v = arrRowCounts[static_cast<size_t>(i)];
        // The first count seeds the minimum; starting from 0 would hide the true one whenever no
        // table is empty.
        nMin = i == 0 ? v : std::min(nMin, v);
        nMax = std::max(nMax, v);
        dSum += static_cast<double>(v);
        nEmpty += v == 0 ? 1 : 0;
        // With fewer than ten tables nSize is 0, and the first test avoids dividing by it. The
        // second keeps the index inside the array: 25 tables give nSize 2, so positions 20 to 24
        // would reach groups 10 to 12. Those counts still enter the minimum, average and maximum.
        if (nSize > 0 && i / nSize < 10) {
            arrDecile[i / nSize] += static_cast<double>(v);
        }
    }
    std::string s;
    s += fmt::format("{}.RowCount.Min: {}\n", sLabel, nMin);
    s += fmt::format("{}.RowCount.Avg: {}\n", sLabel, c > 0 ? static_cast<int64_t>(dSum / static_cast<double>(c)) : 0);
    s += fmt::format("{}.RowCount.Max: {}\n", sLabel, nMax);
    s += "\n";
    for (int d = 0; d < 10; ++d) {
        const int64_t nAvg = nSize > 0 ? static_cast<int64_t>(arrDecile[d] / static_cast<double>(nSize)) : 0;
        // The labels run against the sort: group 0, the smallest tables, is called 100% and group
        // 9, the largest, 10%. The extra blank lines up the two-digit labels with "100%".
        s += fmt::sprintf("%s.AverageRowCount_Decile%d%%: %s %lld\n", sLabel, 100 - 10 * d, d == 0 ? "" : " ",
                          static_cast<long long>(nAvg));
    }
    s += fmt::format("Note: There are {} tables in each decile\n\n", nSize);
    const double dPct = c > 0 ? static_cast<double>(nEmpty) / static_cast<double>(c) * 100.0 : 0.0;
    s += fmt::sprintf("%s.EmptyTables.Count: %lld (%.2f%%)\n", sLabel, static_cast<long long>(nEmpty), dPct);
    s += fmt::format("{}.TotalTables.Count: {}\n", sLabel, c);
    s += fmt::format("{}.UsedTables.Count:  {}\n", sLabel, c - nEmpty);
    s += "\n";
    return s;
}

// Appends to sTables and sStats, so that two calls in a row build one listing and one summary.
// After a stop sTables holds part of a listing; the caller must then discard it.
bool CAnalysisCharts::TablePass(const std::vector<std::string>& arrTables, const std::string& sLabel, int nStepBase,
                                const Progress& fnProgress, int nTotal, std::string& sTables, std::string& sStats)
{
    sTables += "row_ct,table_name,data_root(size)\n";
    std::vector<int64_t> arrRows;
    arrRows.reserve(arrTables.size());
    for (size_t k = 0; k < arrTables.size(); ++k) {
        if (Stopped(fnProgress, nStepBase + static_cast<int>(k), nTotal)) {
            return false;
        }
        const int64_t r = m_db.QueryRowCt(arrTables[k]);
        sTables += fmt::format("{},{}\n", r, arrTables[k]);
        arrRows.push_back(r);
    }
    sTables += "\n";
    // Handed over only after the last table, so a stopped pass adds no statistics.
    sStats += TableStats(sLabel, std::move(arrRows));
    return true;
}

bool CAnalysisCharts::PartitionReportText(std::string& sText, const Progress& fnProgress, std::time_t tNow)
{
    m_bStopped = false;
    const auto tStart = Clock::now();
    CStringArray arrA;
    CStringArray arrB;
    m_db.GetWordCount_TableNames4(arrA, true);
    m_db.GetWordCount_TableNames4(arrB, false);
    const int n = static_cast<int>(std::min(arrA.size(), arrB.size()));
    // Three passes share one progress scale. With 50 tables of each kind the histogram reports 0
    // to 49, the WordCounts pass 50 to 99 and the Words pass 100 to 149.
    const int nTotal = 3 * n;
    std::string sDur = fmt::format("Dur.0={:.1f} Seconds\n", SecondsSince(tStart));

    // Character histogram over the first two characters of every word, one grouped scan per Word table.
    auto tStep = Clock::now();
    std::map<std::string, uint64_t> mapHist;
    for (int k = 0; k < n; ++k) {
        if (Stopped(fnProgress, k, nTotal)) {
            return false;
        }
        // Grouping in the database returns one row per distinct prefix instead of one per word.
        // SQL cannot bind a table name, so it is put into the text; it comes from the database's
        // own list.
        const std::string sSql = fmt::format("select SUBSTRING(WordTextLower, 1, {0}),count(*) from {1} group by "
                                             "SUBSTRING(WordTextLower, 1, {0}) ORDER BY 1",
                                             3, arrB[static_cast<size_t>(k)]);
        MLiteStmt* pStmt = m_db.StmtGet_SingleUse(sSql);
        if (pStmt == nullptr) {
            // m_bStopped is still false here, by which Refresh reports a failure and not a
            // cancelled run.
            return false;
        }
        while (pStmt->Step_Row()) {
            const auto [s1, s2] = FirstTwoChars(pStmt->GetColumn_Text(0));
            const auto nCount = static_cast<uint64_t>(pStmt->GetColumn_Int64(1));
            mapHist[s1] += nCount;
            // Both characters take the full count, so all entries together come to twice the
            // number of words. A one-character word adds its second count under the empty key.
            mapHist[s2] += nCount;
        }
        // The single-use statement is a raw pointer and has to be given back here; a new early
        // exit from the row loop would have to do the same.
        m_db.StmtFree(pStmt);
    }
    sDur += fmt::format("Dur.1={:.1f} Seconds\n", SecondsSince(tStep));

    std::string sTables;
    std::string sSummary;
    tStep = Clock::now();
    if (!TablePass(arrA, "WordCounts", n, fnProgress, nTotal, sTables, sSummary)) {
        return false;
    }
    sDur += fmt::format("Dur.2={:.1f} Seconds\n", SecondsSince(tStep));
    tStep = Clock::now();
    if (!TablePass(arrB, "Words", 2 * n, fnProgress, nTotal, sTables, sSummary)) {
        return false;
    }
    sDur += fmt::format("Dur.3={:.1f} Seconds\n", SecondsSince(tStep));
    tStep = Clock::now();
    sDur += fmt::format("Dur.4={:.1f} Seconds\n", SecondsSince(tStep));

    tStep = Clock::now();
    int nFiles = 0;
    m_db.QueryOneInt("SELECT COUNT(*) FROM Uri", nFiles, true);
    sSummary += "Engine Details =" + EngineDetails() + "\n";
    sSummary += m_sAppTitle + "\n";
    sSummary += fmt::format("FilesCount={}\n", nFiles);
    sSummary += "AnalyzedOn=" + LocalTime(tNow, "%Y-%m-%d %H:%M:%S") + "\n\n";
    sSummary += "Character Utilization Histogram (compiled from first two characters of each indexed word)\n";
    for (const auto& [sChar, nCount] : mapHist) { // std::map orders the keys by their bytes: case-sensitive
        sSummary += fmt::format("Letter {}:  {} occurrences\n", sChar, nCount);
    }
    sSummary += "\n";
    sDur += fmt::format("Dur.5={:.1f} Seconds\n", SecondsSince(tStep));

    // The summary is finished last but stands first. sText is assigned only here, so a run that
    // ends early leaves the caller's text unchanged.
    sText = sSummary + sTables + sDur;
    return true;
}

std::string CAnalysisCharts::ContentLine(const std::string& sTable, int64_t nRows, int64_t nStats)
{
    // Number and unit are joined first, so that the padding applies to both as one column. The
    // widths are minimums: a name longer than 16 characters is kept whole and pushes the rest to
    // the right.
    return fmt::format("{:<16}|{:>15} |{:>10}\n", sTable, fmt::format("{} rows", nRows),
                       fmt::format("{} stats", nStats));
}

bool CAnalysisCharts::DatabaseContentText(std::string& sText, const Progress& fnProgress)
{
    m_bStopped = false;
    CStringArray arrNames;
    {
        // The enclosing block ends this pointer's life before the loop below prepares its own
        // statements.
        MLiteStmtPtr p = m_db.StmtGetPtr("select name from sqlite_master where type='table' order by name");
        if (p) {
            m_db.SelectRows15(p.get(), arrNames, 99999, false, false);
        }
    }
    std::string sNoStats;
    std::string sEmpty;
    std::string sAll;
    const int nTotal = static_cast<int>(arrNames.size());
    for (int k = 0; k < nTotal; ++k) {
        if (Stopped(fnProgress, k, nTotal)) {
            return false;
        }
        const std::string& sName = arrNames[static_cast<size_t>(k)];
        const int64_t nRows = m_db.QueryRowCt(sName);
        // The table's name is bound, never spliced into the text. Without sqlite_stat4 (no ANALYZE
        // yet) the statement does not prepare and the table is left out.
        MLiteStmtPtr p = m_db.StmtGetPtr("select count(*) from sqlite_stat4 where tbl=?1", false);
        // sName refers into arrNames, which outlives p, so the bound text stays in place for as
        // long as the statement is used.
        if (!p || !p->Bind_TextStatic(1, sName) || !p->Step_Row()) {
            continue;
        }
        const int64_t nStats = p->GetColumn_Int64(0);
        const std::string sLine = ContentLine(sName, nRows, nStats);
        // A table without rows counts as empty whatever its statistics, so it never appears under
        // "Rows but no stats". Either way its line also goes into the full list.
        if (nRows > 0 && nStats == 0) {
            sNoStats += sLine;
        } else if (nRows == 0) {
            sEmpty += sLine;
        }
        sAll += sLine;
    }
    sText = "************************* Rows but no stats *******************************\n" + sNoStats +
            "******************************* Empty *******************************\n" + sEmpty +
            "******************************* All *******************************\n" + sAll;
    return true;
}

CAnalysisResult CAnalysisCharts::Refresh(int nWhat, const Progress& fnProgress, std::time_t tNow)
{
    const auto tStart = Clock::now();
    m_bStopped = false;
    CAnalysisResult result;
    result.nWhat = nWhat;
    result.sDescription = Description(nWhat);
    switch (nWhat) {
    case awIndexSize:
    case awFilesSize:
    case awFilesQuantity:
        // The extension texts are kept between calls and read again only while the map is empty.
        if (m_mapExtText.empty()) {
            LoadExtTexts();
        }
        ExtensionChart(nWhat, result);
        break;
    case awPartWordCount:
    case awPartWord:
        // nWhat doubles as the colour number of the bars, as in ExtensionChart.
        PartitionChart(nWhat == awPartWordCount, nWhat, result, fnProgress);
        break;
    case awPartReport:
    case awDbContentReport: {
        std::string sText;
        const bool bDone = nWhat == awPartReport ? PartitionReportText(sText, fnProgress, tNow)
                                                 : DatabaseContentText(sText, fnProgress);
        const std::string sName = nWhat == awPartReport ? PartitionReportName(tNow) : DatabaseContentName(tNow);
        if (!bDone) {
            // Both reports return a plain false, so the stop flag decides which of the two
            // messages is true.
            result.status = m_bStopped
                                ? zu::Status::Cancelled("The report was cancelled; no file was written.")
                                : zu::Status::Failed("The partition tables could not be read; no file was written.");
            result.arrHeader.push_back({result.status.sMessage, 8, false});
            // Leaves the switch, not the method, so a report that was not made still gets the
            // footer with its duration.
            break;
        }
        result.sReportPath = m_db.ExportToFile2(sName, sText);
        // An empty path is how a failed export shows.
        if (result.sReportPath.empty()) {
            result.status = zu::Status::IoError("The report " + sName + " could not be written to the export folder.");
            result.arrHeader.push_back({result.status.sMessage, 8, false});
        } else {
            result.arrHeader.push_back({"Report written to " + result.sReportPath, 8, false});
        }
        break;
    }
    default:
        result.status = zu::Status::InvalidArgument("CCDlgAnalysis::_Refresh() Error: Unknown [What]");
        // Returns at once, so an unknown choice gets neither header nor footer.
        return result;
    }
    result.arrFooter.push_back({"", 8, false});
    // The time is read after the work, so for a report it includes writing the file.
    result.arrFooter.push_back(
        {"Generated in " + CFormatNumeric::Format_d(SecondsSince(tStart), 2) + " Seconds", 8, true});
    result.arrFooter.push_back({" ", 8, true});
    return result;
}
