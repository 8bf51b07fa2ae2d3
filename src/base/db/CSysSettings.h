// The index-wide settings that live in table SysSetting of the index: their ids, the values the program
// reads at start-up and before a pass (ids below 1000), and the statistics rows (ids 1003 to 1007) that
// the options dialog shows. This is the one place that knows the ids, reads the rows and writes the
// statistics; the application object and the re-index pass each keep a loaded copy.
//
// Threading: the functions work on the connection given, on the caller's thread.
#pragma once

#include <array>
#include <functional>
#include <string>

class MLiteDb;

// The SysSetting ids.
namespace zu::sys {
inline constexpr int kNoSearch = 1;         // 1: every pass first drops the files of NoSearch extensions
inline constexpr int kDefaultTextMaxKb = 3; // default size limit of text-indexed files, in KB
inline constexpr int kVerbReindex = 4;      // the file manager's verbs, one flag each
inline constexpr int kVerbDups = 6;
inline constexpr int kVerbSearch = 9;
inline constexpr int kVerbTypes = 10;
inline constexpr int kVerbAnalyzer = 13;
inline constexpr int kVerbFolderSize = 16;
// The verbs' ids in the order of CSysSettings::nVerbs.
inline constexpr std::array<int, 6> kVerbIds = {kVerbReindex, kVerbSearch,     kVerbDups,
                                                kVerbTypes,   kVerbFolderSize, kVerbAnalyzer};
inline constexpr int kIndexStatus = 5;       // -1 no pass ever started, 0 started, 1 a full pass done
inline constexpr int kPartitionVersion = 8;  // version of the word partition function (1)
inline constexpr int kPostInstallDone = 14;  // absent: the install never began; 0 begun; 1 completed
inline constexpr int kSetting15 = 15;        // kept as loaded
inline constexpr int kInterruptedIndex = 17; // 1: a pass was interrupted and must be completed
// 1: the install made the words' sound keys (MLiteDb::Part_CrKeys5). The lists of FtsMetaWords need no
// deferred key, so this row is what says the install's partitioning is done.
inline constexpr int kWordKeysMade = 18;
inline constexpr int kLastLoaded = 999;      // Load reads the ids up to this one
inline constexpr int kIndexSize = 1003;      // total size of the indexed files, as a size text
inline constexpr int kExtensionCount = 1005; // rows of Extension
inline constexpr int kFtsExtCount = 1006;    // text-indexed extensions
inline constexpr int kPathCount = 1007;      // rows of Path
} // namespace zu::sys

struct CSysSettings
{
    int nNoSearch = 1;               // kNoSearch
    int nDefaultTextMaxKb = 8192;    // kDefaultTextMaxKb
    std::array<int, 6> nVerbs{};     // Reindex, Search, File Duplicates, File Types, Folder Size, File Analyzer
    std::array<int, 6> nVerbsOrig{}; // nVerbs as loaded
    int nPostInstallDone = 0;        // kPostInstallDone
    int nSetting15 = 0;              // kSetting15
    int nInterruptedIndex = 0;       // kInterruptedIndex

    // Reads the rows of ids up to kLastLoaded into the fields (a missing row leaves its field as it was)
    // and copies nVerbs to nVerbsOrig. False only when the statement cannot be prepared.
    bool Load(MLiteDb& db);

    // The statistics rows: with bSize kIndexSize (the total SizeBytes of Uri as SizeText); with bCounts
    // nIndexedCountNow := the rows of Uri, kExtensionCount and kPathCount; always kFtsExtCount. fnStep,
    // when given, is told each step's text ("  Scanning Words...", "  Scanning Extensions...") with the
    // progress range it covers, before the step runs.
    static void WriteStats(MLiteDb& db, bool bCounts, bool bSize, int& nIndexedCountNow,
                           const std::function<void(const std::string& sText, int nLow, int nHigh)>& fnStep = {});

    // The size text of a number of KiB: two decimals and the unit KB, MB, GB or TB ("0.00 KB" for 0), as
    // CFormatNumeric::SmartSize gives it.
    static std::string SizeText(double dKb);
};
