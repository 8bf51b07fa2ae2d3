// query_bench: opens an index and runs a list of searches through the query engine exactly as the main
// window does (CompileQuery, then QueryIndex into the result rows, phrase verification included), each
// once to warm up and then --repeat times, and prints each search's rows, plan and latency (median and
// 95th percentile). The searches whose kind has a latency goal are marked PASS or FAIL:
//   word    a single word, ranked                    median <= 4 ms, p95 <= 8 ms
//   and     two words                                p95 <= 25 ms
//   name    a file-name pattern alone                median <= 3 ms
//   other kinds (omit, prefix, phrase, filters)      median <= 5 ms, p95 <= 25 ms
//
//   query_bench --home DIR [--repeat N] [--rows N] [--rank 0|1] [--queries FILE] [--show N] [--diag] [--ranges N]
//   query_bench --home DIR --generate FILES [--seed N] ...
//   query_bench --home DIR --index FOLDER [--index FOLDER ...] ...
//
// --home: the ZUFINDER_HOME whose index is searched (build one with index_bench --home DIR --keep ..., or
// with zu-finder /Reindex under that ZUFINDER_HOME).
// --generate: first writes a synthetic corpus of FILES text files below DIR/corpus (30-300 words each
// from a 300,000-word Zipf vocabulary, about 1 KB a file, the same files for the same --seed; names
// f000000.txt ... in folders of 1,000), indexes it into DIR as a first run does (the pass, the deferred
// keys, the statistics), and then searches it with the scale list (the most common word, a mid-frequency
// word, the two together, a name pattern of 10 files). An index already made for the same count and seed
// is searched as it stands.
// --index: first indexes the folders (read only) into DIR as a first run does, unless DIR already holds
// the index of exactly these folders; then searches it with the built-in list.
// --queries: a file of searches, one a line: kind<TAB>search text<TAB>file-name pattern<TAB>path (the
// last two may be empty or missing; kind is a free label, "-" for none). Without it a built-in list for
// an index of /usr/share/doc, /usr/include and the Python library is used. bench/queries/ holds the list
// for the synthetic corpus of index_bench (its most common words, a mid-frequency word, the two together,
// name patterns). --show N prints the first N
// listed files of each search (with their score column) after its line; --diag its diagnostics. --ranges N
// reads a one-word search's rows on N range readers (0: by its statement alone; default: the engine's
// choice); "+R<n>" after the plan says the last run read them in n ranges.
// bench/queries/real_docs.tsv holds searches for an index of real files with large PDFs (documentation,
// manual pages and headers, with four manuals of 1,600 to 4,600 pages typeset by bench/make_text_pdf.py).
// "first ms" is the run that warms the caches (it is not counted in the median and p95); "best ms" the
// fastest of the counted runs (the one the machine's other load disturbed least); "plan" is the
// v2 plan ("+WF" WordFirst, "+PL" PayloadLate), "v1" for a search the first generation ran, or "nothing"
// for a search that compiles to nothing (then no rows are listed).
#include "BenchUsage.h"

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "query/CQuery.h"
#include "query/CQueryEngine.h"
#include "query/CQueryEngineV2.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct BenchSearch
{
    std::string sKind; // "word", "and", "omit", "prefix", "phrase", "filters", or "-"
    std::string sText;
    std::string sFileName;
    std::string sPath;
};

const std::vector<BenchSearch>& DefaultSearches()
{
    static const std::vector<BenchSearch> s_arr = {
        {"word", "include", "", ""},
        {"word", "python", "", ""},
        {"word", "copyright", "", ""},
        {"word", "mutex", "", ""},
        {"and", "struct define", "", ""},
        {"and", "import sys", "", ""},
        {"and", "socket buffer", "", ""},
        {"omit", "return -static", "", ""},
        {"omit", "import -os", "", ""},
        {"omit", "license -gpl", "", ""},
        {"prefix", "print*", "", ""},
        {"prefix", "struc*", "", ""},
        {"prefix", "mutex*", "", ""},
        {"phrase", "\"hash table\"", "", ""},
        {"phrase", "\"import threading\"", "", ""},
        {"phrase", "\"memory barrier\"", "", ""},
        {"filters", "struct", ".h", "/usr/include/linux/"},
        {"filters", "def", "*.py", "/usr/lib/python3"},
        {"filters", "license", "*.gz", "/usr/share/doc/"},
        {"name", "", "*mutex*", ""},
        {"-", "", "*.png", ""},
        {"-", "*able", "", ""},
    };
    return s_arr;
}

// ---- The synthetic corpus -----------------------------------------------------------------------------

constexpr int kVocabulary = 300000;
constexpr int kMidRank = 1000; // the "mid-frequency" word's rank

// The word of a rank: letters drawn from its number, never a word of two letters or fewer (so every word
// is indexed), and different for every rank.
std::string SyntheticWord(int nRank)
{
    static const char* s_arrSyllables[] = {"ka", "lo", "mi", "nu", "pe", "ra", "si", "to", "ve", "zu",
                                           "bo", "da", "fi", "gu", "he", "ja", "ko", "li", "mu", "ne"};
    std::string s;
    int n = nRank;
    do {
        s += s_arrSyllables[n % 20];
        n /= 20;
    } while (n > 0);
    return s + "x";
}

// Writes the corpus; false when a file cannot be written.
bool WriteCorpus(const std::string& sRoot, int nFiles, unsigned nSeed)
{
    std::vector<double> arrCumulative(kVocabulary);
    double dSum = 0;
    for (int r = 0; r < kVocabulary; ++r) {
        dSum += 1.0 / (r + 1);
        arrCumulative[static_cast<std::size_t>(r)] = dSum;
    }
    std::mt19937_64 rng(nSeed);
    std::uniform_real_distribution<double> pick(0.0, dSum);
    std::uniform_int_distribution<int> length(30, 300);
    std::vector<std::string> arrWords(kVocabulary);
    for (int r = 0; r < kVocabulary; ++r) {
        arrWords[static_cast<std::size_t>(r)] = SyntheticWord(r);
    }
    for (int i = 0; i < nFiles; ++i) {
        const std::string sFolder = fmt::format("{}/d{:03d}/", sRoot, i / 1000);
        if (i % 1000 == 0) {
            std::error_code ec;
            std::filesystem::create_directories(sFolder, ec);
        }
        std::string sText;
        const int nWords = length(rng);
        for (int w = 0; w < nWords; ++w) {
            const auto it = std::lower_bound(arrCumulative.begin(), arrCumulative.end(), pick(rng));
            sText += arrWords[static_cast<std::size_t>(
                std::min<std::ptrdiff_t>(it - arrCumulative.begin(), kVocabulary - 1))];
            sText += (w % 12 == 11) ? '\n' : ' ';
        }
        std::ofstream out(fmt::format("{}f{:06d}.txt", sFolder, i), std::ios::binary);
        out << sText;
        if (!out) {
            return false;
        }
    }
    return true;
}

// The scale list for the synthetic corpus.
std::vector<BenchSearch> ScaleSearches()
{
    return {
        {"word", SyntheticWord(0), "", ""},
        {"word", SyntheticWord(kMidRank), "", ""},
        {"and", SyntheticWord(0) + " " + SyntheticWord(kMidRank), "", ""},
        {"and", SyntheticWord(1) + " " + SyntheticWord(kMidRank + 1), "", ""},
        {"name", "", "*f01234*", ""},
        {"name", "", "f012345.txt", ""},
    };
}

// Indexes the corpus as a first run does: the pass, then the deferred keys and the statistics.
bool IndexCorpus(MLiteDb& db, const std::vector<std::string>& arrFolders)
{
    for (const std::string& sFolder : arrFolders) {
        db.Add_SettingPath(sFolder, true);
    }
    MFileFind finder;
    finder.GetIndexer().SetAppMode(1);
    finder.Init(&db, nullptr);
    finder.CreateThreadpool(false, 0);
    finder.PrepareReindex(true);
    finder.StartReindex2(8192, nullptr, false, true, false);
    const auto t0 = std::chrono::steady_clock::now();
    const int nResult = finder.SearchDrives2("Zu-Finder 26.0", "");
    std::printf("indexed %lld files in %.1f s (%s)\n", static_cast<long long>(finder.m_nFileCount),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                MFileFind::GetRetMode(nResult).c_str());
    bool bOk = db.Install_CreateIndexes();
    for (int n = 0; bOk && n < zu::kPartitionCount; ++n) {
        bOk = db.Part_CrKeys5(n);
    }
    db.AnalyzeDb(false);
    db.DoCheckpoint(true, 0);
    return bOk;
}

// The latency goal of a kind of search: true when the figures meet it (kinds without one always do).
bool MeetsGoal(const std::string& sKind, double dMedian, double dP95)
{
    if (sKind == "word") {
        return dMedian <= 4.0 && dP95 <= 8.0;
    }
    if (sKind == "and") {
        return dP95 <= 25.0;
    }
    if (sKind == "name") {
        return dMedian <= 3.0;
    }
    return dMedian <= 5.0 && dP95 <= 25.0;
}

std::vector<BenchSearch> ReadSearches(const std::string& sFile)
{
    std::vector<BenchSearch> arr;
    std::ifstream in(sFile);
    std::string sLine;
    while (std::getline(in, sLine)) {
        if (sLine.empty() || sLine[0] == '#') {
            continue;
        }
        std::vector<std::string> arrParts;
        std::size_t nPos = 0;
        while (true) {
            const std::size_t nTab = sLine.find('\t', nPos);
            arrParts.push_back(sLine.substr(nPos, nTab == std::string::npos ? std::string::npos : nTab - nPos));
            if (nTab == std::string::npos) {
                break;
            }
            nPos = nTab + 1;
        }
        arrParts.resize(4);
        arr.push_back({arrParts[0], arrParts[1], arrParts[2], arrParts[3]});
    }
    return arr;
}

// The machine's load, as the figures depend on it.
void PrintLoad()
{
    std::ifstream f("/proc/loadavg");
    std::string s;
    std::getline(f, s);
    std::printf("load average: %s\n", s.c_str());
}

double Percentile(std::vector<double> arr, double dP)
{
    if (arr.empty()) {
        return 0;
    }
    std::sort(arr.begin(), arr.end());
    const std::size_t nIndex = static_cast<std::size_t>(dP * static_cast<double>(arr.size() - 1) + 0.5);
    return arr[std::min(nIndex, arr.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "query_bench --home DIR [--generate FILES [--seed N]] [--repeat N] [--rows N] "
                                   "[--rank 0|1] [--queries FILE] [--show N] [--diag] [--ranges N]";
    if (zu::bench::WantsHelp(argc, argv, kUsage)) {
        return 0;
    }
    std::string sHome;
    std::string sQueries;
    int nRepeat = 50;
    int nRows = CSearchRequest::kDefaultMaxRows;
    int nRankMode = CResultRows::kRankRelevance;
    bool bDiag = false;
    int nRangeWorkers = -1; // the engine's default
    int nShow = 0;
    int nGenerate = 0;
    unsigned nSeed = 1;
    std::vector<std::string> arrIndexFolders;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--home" && i + 1 < argc) {
            sHome = argv[++i];
        } else if (s == "--repeat" && i + 1 < argc) {
            nRepeat = std::max(1, static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s)));
        } else if (s == "--rows" && i + 1 < argc) {
            nRows = static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s));
        } else if (s == "--rank" && i + 1 < argc) {
            nRankMode = static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s));
        } else if (s == "--queries" && i + 1 < argc) {
            sQueries = argv[++i];
        } else if (s == "--show" && i + 1 < argc) {
            nShow = static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s));
        } else if (s == "--ranges" && i + 1 < argc) {
            nRangeWorkers = std::max(0, static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s)));
        } else if (s == "--diag") {
            bDiag = true;
        } else if (s == "--generate" && i + 1 < argc) {
            nGenerate = std::max(1, static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s)));
        } else if (s == "--index" && i + 1 < argc) {
            std::string sFolder = std::filesystem::absolute(argv[++i]).lexically_normal().string();
            if (sFolder.back() != '/') {
                sFolder += '/';
            }
            arrIndexFolders.push_back(sFolder);
        } else if (s == "--seed" && i + 1 < argc) {
            nSeed = static_cast<unsigned>(zu::bench::NumberOrExit(argv[++i], kUsage, s));
        } else {
            return zu::bench::BadArgs(kUsage, "unknown argument or missing value: " + s);
        }
    }
    if (sHome.empty()) {
        return zu::bench::BadArgs(kUsage, "--home is needed (the ZUFINDER_HOME of an index)");
    }
    setenv("ZUFINDER_HOME", sHome.c_str(), 1);
    const std::string sCorpus = sHome + "/corpus";
    std::string sFolderList;
    for (const std::string& sFolder : arrIndexFolders) {
        sFolderList += sFolder + "\n";
    }
    const std::string sStamp = arrIndexFolders.empty() ? fmt::format("{}/corpus-{}-{}.done", sHome, nGenerate, nSeed)
                                                       : sHome + "/folders.done";
    std::string sStamped;
    {
        std::ifstream in(sStamp);
        std::getline(in, sStamped, '\0');
    }
    const bool bMakeIndex = (nGenerate > 0 || !arrIndexFolders.empty()) &&
                            (!std::filesystem::exists(sStamp) || (!arrIndexFolders.empty() && sStamped != sFolderList));
    if (bMakeIndex) {
        std::error_code ec;
        std::filesystem::remove(zu::DataFolder() + "ZuSl.db", ec);
        std::filesystem::remove(zu::DataFolder() + "ZuSl.db-wal", ec);
        std::filesystem::remove(zu::DataFolder() + "ZuSl.db-shm", ec);
    }
    const bool bMakeCorpus = bMakeIndex && nGenerate > 0;
    if (bMakeCorpus) {
        std::error_code ec;
        std::filesystem::remove_all(sCorpus, ec);
        const auto t0 = std::chrono::steady_clock::now();
        if (!WriteCorpus(sCorpus, nGenerate, nSeed)) {
            std::fprintf(stderr, "query_bench: cannot write the corpus in %s\n", sCorpus.c_str());
            return 1;
        }
        std::printf("corpus: %d files (seed %u) in %.1f s\n", nGenerate, nSeed,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }

    CLogMgr log;
    log.Init("", zu::DataFolder(), "", "query_bench");
    CIndexSchema::Register();
    MLiteDb db;
    db.SetLogMgr(&log);
    if (!db.PreOpen(zu::DataFolder(), false, "query_bench") || !db.Open(true)) {
        std::fprintf(stderr, "query_bench: cannot open the index in %s\n", sHome.c_str());
        return 1;
    }
    if (bMakeIndex) {
        const std::vector<std::string> arrFolders =
            arrIndexFolders.empty() ? std::vector<std::string>{sCorpus + "/"} : arrIndexFolders;
        if (!IndexCorpus(db, arrFolders)) {
            std::fprintf(stderr, "query_bench: the keys of the index could not be made\n");
            return 1;
        }
        std::ofstream(sStamp) << (arrIndexFolders.empty() ? std::string("done\n") : sFolderList);
    }
    int nIndexed = 0;
    db.QueryOneInt("SELECT COUNT(*) FROM Uri", nIndexed);
    std::printf("index: %s, %d files\n", db.GetDbPathFile().c_str(), nIndexed);
    PrintLoad();

    CQueryEngine engine;
    engine.Init(&db, &log);
    if (nRangeWorkers >= 0) {
        engine.nRangeWorkers = nRangeWorkers;
    }
    CResultRows rows;

    const std::vector<BenchSearch> arrSearches = !sQueries.empty() ? ReadSearches(sQueries)
                                                 : nGenerate > 0   ? ScaleSearches()
                                                                   : DefaultSearches();
    std::printf("%-8s %-28s %-6s %-20s %6s %-14s %8s %7s %9s %8s %s\n", "kind", "search", "name", "path", "rows",
                "plan", "first ms", "best ms", "median ms", "p95 ms", "goal");
    int nFailed = 0;
    for (const BenchSearch& s : arrSearches) {
        std::vector<double> arrMs;
        ESearchResult nResult = ESearchResult::Failed;
        int nListed = 0;
        std::string sDiag;
        double dFirstMs = 0;
        bool bV1 = false;
        for (int i = 0; i <= nRepeat; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            CQuery query;
            bool bNothing = false;
            engine.CompileQuery(s.sText, query, bDiag && i == 0 ? 1 : 0, bNothing);
            bV1 = query.nLeadingWildcards > 0;
            CSearchRequest request;
            CMapIntToInt mapRows;
            CMapStrToInt mapExtRows;
            request.sFileName = s.sFileName;
            request.sPath = s.sPath;
            request.nMaxRows = nRows;
            request.nRankMode = nRankMode;
            request.nIndexedFiles = nIndexed;
            request.pRows = &rows;
            request.pRowMap = &mapRows;
            request.pExtRowCounts = &mapExtRows;
            CMapStrToInt mapAlias;
            bool bLoader = true;
            std::string sRunDiag;
            if (bNothing) {
                // Nothing to run: nothing is listed (the rows of the search before must not count).
                rows.DeleteAllItems();
                nResult = ESearchResult::Nothing;
            } else {
                nResult = engine.QueryIndex(mapAlias, request, query, sRunDiag, bLoader);
            }
            nListed = rows.GetItemCount();
            const double dMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (i == 0) {
                sDiag = sRunDiag; // the first run warms the caches and is not counted
                dFirstMs = dMs;
                // A word in many files makes the engine open its range readers: their schema is read
                // in the background, before the runs that count.
                for (int nWait = 0; engine.pRangeReader && !engine.RangeReaderReady() && nWait < 500; ++nWait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            } else {
                arrMs.push_back(dMs);
            }
        }
        const double dMedian = Percentile(arrMs, 0.5);
        const double dP95 = Percentile(arrMs, 0.95);
        const bool bGoal = s.sKind != "-" && !s.sKind.empty();
        const bool bRan = nResult == ESearchResult::Ran;
        const bool bPass = MeetsGoal(s.sKind, dMedian, dP95) && bRan;
        if (bGoal && !bPass) {
            ++nFailed;
        }
        std::string sPlan = nResult == ESearchResult::Nothing ? "nothing"
                            : !bRan                           ? "failed"
                            : bV1                             ? "v1"
                                                              : engine.pV2->sPlanName;
        if (bRan && !bV1 && engine.pV2->bPlanWordFirst) {
            sPlan += "+WF";
        }
        if (bRan && !bV1 && engine.pV2->bPlanPayloadLate) {
            sPlan += "+PL";
        }
        if (bRan && engine.nLastRanges > 0) {
            sPlan += fmt::format("+R{}", engine.nLastRanges);
        }
        std::printf("%-8s %-28s %-6s %-20s %6d %-14s %8.2f %7.2f %9.2f %8.2f %s\n", s.sKind.c_str(), s.sText.c_str(),
                    s.sFileName.c_str(), s.sPath.c_str(), nListed, sPlan.c_str(), dFirstMs, Percentile(arrMs, 0.0),
                    dMedian, dP95, bGoal ? (bPass ? "PASS" : "FAIL") : "-");
        for (int nRow = 0; nRow < std::min(nShow, nListed); ++nRow) {
            std::printf("    %8s  %s\n", rows.GetItemText(nRow, CResultRows::kColScore).c_str(),
                        rows.FullPath(nRow).c_str());
        }
        if (bDiag) {
            std::printf("%s\n", sDiag.c_str());
        }
    }
    std::printf("%d search(es) missed their latency goal\n", nFailed);
    PrintLoad();
    engine.ReleaseLastStmt();
    db.Close();
    return 0;
}
