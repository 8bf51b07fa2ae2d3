// suggest_bench: the latency of auto-complete after a keystroke on a real index, as the main window sees
// it: each text is "typed" one character at a time, and each keystroke's lookup (the word under the caret
// in the search text, a file name, or a path) is handed to the suggestion worker; the time from the
// hand-over to the answer back on the asking thread is the figure. Goal: p95 under 30 ms per kind and
// over all keystrokes. The same lookups are also timed on the caller's thread without the worker.
//
//   suggest_bench --home DIR [--repeat N] [--trigram]
//
// --home: a ZUFINDER_HOME with an index (the benchmark only reads it, but SQLite's WAL files are made
// beside the database: use a copy). --repeat: how many times the whole list is typed (default 5); the
// first round warms the caches and is not counted. --trigram: an index made before the names' trigram
// index is given one first (this writes to the index), as a current build's index has it.
#include "BenchUsage.h"

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/util/ZuStrings.h"
#include "mainwnd/CAutoComplete.h"
#include "mainwnd/CSuggestWorker.h"
#include "mainwnd/ZuAutoText.h"
#include "platform/ZuPaths.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using EKind = CSuggestWorker::EKind;

struct Typed
{
    EKind eKind;
    std::string sText; // typed one character at a time
};

const std::vector<Typed>& TypedTexts()
{
    static const std::vector<Typed> s_arr = {
        {EKind::Words, "include mutex"},
        {EKind::Words, "python socket buffer"},
        {EKind::Words, "copyright license"},
        {EKind::Words, "#to"},
        {EKind::Words, "zqxjv"}, // no word of the index
        {EKind::FileNames, "readme"},
        {EKind::FileNames, ".md"},
        {EKind::FileNames, "__init__.py"},
        {EKind::FileNames, "zqxjv"}, // no name: the contains scan reads every name
        {EKind::Paths, "/usr/share/doc/py"},
        {EKind::Paths, "/usr/include/linux/"},
        {EKind::Paths, "site-packages/pip"},
        {EKind::Paths, "zqxjv"},
    };
    return s_arr;
}

const char* KindName(EKind e)
{
    return e == EKind::Words ? "words" : e == EKind::FileNames ? "file names" : "paths";
}

double Percentile(std::vector<double> arr, double dP)
{
    if (arr.empty()) {
        return 0;
    }
    std::sort(arr.begin(), arr.end());
    const std::size_t n = std::min(arr.size() - 1, static_cast<std::size_t>(dP * (arr.size() - 1) + 0.5));
    return arr[n];
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string s;
    std::getline(in, s);
    return s;
}

CSuggestWorker::CRequest RequestFor(EKind eKind, const std::string& sText, const std::string& sLast)
{
    CSuggestWorker::CRequest request;
    request.eKind = eKind;
    request.sText = sText;
    request.nLimit = 20;
    if (eKind == EKind::Words) {
        request.plan = zu::mainwnd::PlanWordLookup(sText, sLast, 20);
    }
    return request;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "suggest_bench --home DIR [--repeat N] [--trigram]";
    if (zu::bench::WantsHelp(argc, argv, kUsage)) {
        return 0;
    }
    std::string sHome;
    int nRepeat = 5;
    bool bTrigram = false;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--home" && i + 1 < argc) {
            sHome = argv[++i];
        } else if (s == "--trigram") {
            bTrigram = true;
        } else if (s == "--repeat" && i + 1 < argc) {
            nRepeat = std::max(2, static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s)));
        } else {
            return zu::bench::BadArgs(kUsage, "unknown argument or missing value: " + s);
        }
    }
    if (sHome.empty()) {
        return zu::bench::BadArgs(kUsage, "--home is needed (the ZUFINDER_HOME of an index)");
    }
    setenv("ZUFINDER_HOME", sHome.c_str(), 1);
    const std::string sData = zu::DataFolder();
    MLiteDb db;
    if (!db.PreOpen(sData, false, "zu-finder") || !db.Open(false)) {
        std::fprintf(stderr, "suggest_bench: no index in %s\n", sData.c_str());
        return 1;
    }
    if (bTrigram && !CIndexSchema::CreateNameTrigram(db)) {
        std::fprintf(stderr, "suggest_bench: the names' trigram index could not be made\n");
        return 1;
    }
    int nFiles = 0, nTrigram = 0;
    db.QueryOneInt("SELECT COUNT(*) FROM Uri", nFiles);
    db.QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE name='UriNameTri'", nTrigram);
    std::printf("index: %s, %d files, %s the names' trigram index; load before: %s\n", sData.c_str(), nFiles,
                nTrigram > 0 ? "with" : "without", Load().c_str());

    std::mutex mutex;
    std::condition_variable cv;
    bool bAnswered = false;
    std::size_t nListed = 0;
    CSuggestWorker worker(CSuggestWorker::OpenIndexIn(sData), [&](CSuggestWorker::CResult&& r) {
        std::lock_guard<std::mutex> lock(mutex);
        nListed = r.arrList.size();
        bAnswered = true;
        cv.notify_all();
    });
    CAutoComplete direct(&db);

    std::map<EKind, std::vector<double>> mapWorker, mapDirect;
    std::map<EKind, std::size_t> mapLookups, mapFound; // lookups, and those that listed something
    for (int nRound = 0; nRound < nRepeat; ++nRound) {
        for (const Typed& t : TypedTexts()) {
            std::string sLast;
            for (std::size_t n = 1; n <= t.sText.size(); ++n) {
                const std::string sText = t.sText.substr(0, n);
                const std::string sLookup = t.eKind == EKind::Words ? sText : zu::Trim(sText);
                if (sLookup.empty()) {
                    sLast = sText;
                    continue;
                }
                CSuggestWorker::CRequest request = RequestFor(t.eKind, sLookup, sLast);
                if (t.eKind == EKind::Words && !request.plan.Wanted()) {
                    sLast = sText;
                    continue; // nothing is looked up for this keystroke
                }
                // Through the worker, as the window does.
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    bAnswered = false;
                }
                const auto t0 = std::chrono::steady_clock::now();
                worker.Submit(request);
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    cv.wait(lock, [&] { return bAnswered; });
                }
                const double dWorker =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                // The same lookup on this thread.
                const auto t1 = std::chrono::steady_clock::now();
                if (t.eKind == EKind::Words) {
                    direct.SuggestWords(request.plan);
                } else if (t.eKind == EKind::FileNames) {
                    direct.SuggestFileNames(sLookup, 20);
                } else {
                    direct.SuggestPaths(sLookup, 20);
                }
                const double dDirect =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
                if (nRound > 0) {
                    std::lock_guard<std::mutex> lock(mutex);
                    mapFound[t.eKind] += nListed > 0 ? 1 : 0;
                    mapWorker[t.eKind].push_back(dWorker);
                    mapDirect[t.eKind].push_back(dDirect);
                    ++mapLookups[t.eKind];
                }
                sLast = sText;
            }
        }
    }

    std::vector<double> arrAll;
    bool bPass = true;
    std::printf("%-12s %8s %8s %10s %10s %10s   %s\n", "kind", "lookups", "listing", "median ms", "p95 ms", "max ms",
                "(on the caller's thread: median / p95)");
    for (const auto& [eKind, arr] : mapWorker) {
        const double dP95 = Percentile(arr, 0.95);
        bPass = bPass && dP95 < 30.0;
        arrAll.insert(arrAll.end(), arr.begin(), arr.end());
        std::printf("%-12s %8zu %8zu %10.2f %10.2f %10.2f   %.2f / %.2f\n", KindName(eKind), mapLookups[eKind],
                    mapFound[eKind], Percentile(arr, 0.5), dP95, Percentile(arr, 1.0),
                    Percentile(mapDirect[eKind], 0.5), Percentile(mapDirect[eKind], 0.95));
    }
    const double dAllP95 = Percentile(arrAll, 0.95);
    bPass = bPass && dAllP95 < 30.0;
    std::printf("%-12s %8zu %8s %10.2f %10.2f %10.2f\n", "all", arrAll.size(), "", Percentile(arrAll, 0.5), dAllP95,
                Percentile(arrAll, 1.0));
    std::printf("goal: p95 under 30 ms after a keystroke: %s; load after: %s\n", bPass ? "PASS" : "FAIL",
                Load().c_str());
    db.Close();
    return bPass ? 0 : 1;
}
