// query_bench: opens an index and runs a list of searches through the query engine exactly as the main
// window does (CompileQuery, then QueryIndex into the result rows, phrase verification included), each
// once to warm up and then --repeat times, and prints each search's rows, plan and latency (median and
// 95th percentile). The searches whose kind has a latency goal (single word, two-word AND, omitted word,
// prefix wildcard, phrase, word with extension and path filters: median <= 5 ms, p95 <= 25 ms) are
// marked PASS or FAIL.
//
//   query_bench --home DIR [--repeat N] [--rows N] [--rank 0|1] [--queries FILE] [--show N] [--diag]
//
// --home: the ZUFINDER_HOME whose index is searched (build one with index_bench --home DIR --keep ...).
// --queries: a file of searches, one a line: kind<TAB>search text<TAB>file-name pattern<TAB>path (the
// last two may be empty or missing; kind is a free label, "-" for none). Without it a built-in list for
// an index of /usr/share/doc, /usr/include and the Python library is used. --show N prints the first N
// listed files of each search (with their score column) after its line; --diag its diagnostics.
// "first ms" is the run that warms the caches (it is not counted in the median and p95); "plan" is the
// v2 plan ("+WF" WordFirst, "+PL" PayloadLate) or "v1" for a search the first generation ran.
#include "base/db/CIndexSchema.h"
#include "base/log/CLogMgr.h"
#include "base/db/MLiteDb.h"
#include "platform/ZuPaths.h"
#include "query/CQuery.h"
#include "query/CQueryEngine.h"
#include "query/CQueryEngineV2.h"
#include "query/CResultRows.h"
#include "query/CSearchRequest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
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
        {"-", "", "*.png", ""},
        {"-", "*able", "", ""},
    };
    return s_arr;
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
    std::string sHome;
    std::string sQueries;
    int nRepeat = 50;
    int nRows = CSearchRequest::kDefaultMaxRows;
    int nRankMode = CResultRows::kRankRelevance;
    bool bDiag = false;
    int nShow = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--home" && i + 1 < argc) {
            sHome = argv[++i];
        } else if (s == "--repeat" && i + 1 < argc) {
            nRepeat = std::max(1, std::atoi(argv[++i]));
        } else if (s == "--rows" && i + 1 < argc) {
            nRows = std::atoi(argv[++i]);
        } else if (s == "--rank" && i + 1 < argc) {
            nRankMode = std::atoi(argv[++i]);
        } else if (s == "--queries" && i + 1 < argc) {
            sQueries = argv[++i];
        } else if (s == "--show" && i + 1 < argc) {
            nShow = std::atoi(argv[++i]);
        } else if (s == "--diag") {
            bDiag = true;
        } else {
            std::fprintf(stderr, "usage: query_bench --home DIR [--repeat N] [--rows N] [--rank 0|1] [--queries FILE] "
                                 "[--show N] [--diag]\n");
            return 2;
        }
    }
    if (sHome.empty()) {
        std::fprintf(stderr, "query_bench: --home is required (the ZUFINDER_HOME of an index)\n");
        return 2;
    }
    setenv("ZUFINDER_HOME", sHome.c_str(), 1);

    CLogMgr log;
    log.Init("", zu::DataFolder(), "", "query_bench");
    CIndexSchema::Register();
    MLiteDb db;
    db.SetLogMgr(&log);
    if (!db.PreOpen(zu::DataFolder(), false, "query_bench") || !db.Open(true)) {
        std::fprintf(stderr, "query_bench: cannot open the index in %s\n", sHome.c_str());
        return 1;
    }
    int nIndexed = 0;
    db.QueryOneInt("SELECT COUNT(*) FROM Uri", nIndexed);
    std::printf("index: %s, %d files\n", db.GetDbPathFile().c_str(), nIndexed);

    CQueryEngine engine;
    engine.Init(&db, &log);
    CResultRows rows;
    engine.pList = &rows;

    const std::vector<BenchSearch> arrSearches = sQueries.empty() ? DefaultSearches() : ReadSearches(sQueries);
    std::printf("%-8s %-28s %-6s %-20s %6s %-14s %8s %9s %8s %s\n", "kind", "search", "name", "path", "rows", "plan",
                "first ms", "median ms", "p95 ms", "goal");
    int nFailed = 0;
    for (const BenchSearch& s : arrSearches) {
        std::vector<double> arrMs;
        int nResult = 0;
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
            request.pRowMap = &mapRows;
            request.pExtRowCounts = &mapExtRows;
            CMapStrToInt mapAlias;
            bool bLoader = true;
            std::string sRunDiag;
            nResult = bNothing ? 2 : engine.QueryIndex(mapAlias, request, query, sRunDiag, bLoader);
            nListed = rows.GetItemCount();
            const double dMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (i == 0) {
                sDiag = sRunDiag; // the first run warms the caches and is not counted
                dFirstMs = dMs;
            } else {
                arrMs.push_back(dMs);
            }
        }
        const double dMedian = Percentile(arrMs, 0.5);
        const double dP95 = Percentile(arrMs, 0.95);
        const bool bGoal = s.sKind != "-" && !s.sKind.empty();
        const bool bPass = dMedian <= 5.0 && dP95 <= 25.0 && nResult == 1;
        if (bGoal && !bPass) {
            ++nFailed;
        }
        std::string sPlan = nResult != 1 ? "result " + std::to_string(nResult) : bV1 ? "v1" : engine.pV2->sPlanName;
        if (nResult == 1 && !bV1 && engine.pV2->bPlanWordFirst) {
            sPlan += "+WF";
        }
        if (nResult == 1 && !bV1 && engine.pV2->bPlanPayloadLate) {
            sPlan += "+PL";
        }
        std::printf("%-8s %-28s %-6s %-20s %6d %-14s %8.2f %9.2f %8.2f %s\n", s.sKind.c_str(), s.sText.c_str(),
                    s.sFileName.c_str(), s.sPath.c_str(), nListed, sPlan.c_str(), dFirstMs, dMedian, dP95,
                    bGoal ? (bPass ? "PASS" : "FAIL") : "-");
        for (int nRow = 0; nRow < std::min(nShow, rows.GetItemCount()); ++nRow) {
            std::printf("    %8s  %s\n", rows.GetItemText(nRow, CResultRows::kColScore).c_str(),
                        rows.FullPath(nRow).c_str());
        }
        if (bDiag) {
            std::printf("%s\n", sDiag.c_str());
        }
    }
    std::printf("%d search(es) missed the latency goal (median <= 5 ms, p95 <= 25 ms)\n", nFailed);
    engine.ReleaseLastStmt();
    db.Close();
    return 0;
}
