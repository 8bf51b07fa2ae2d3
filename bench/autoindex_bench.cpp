// autoindex_bench: change-to-searchable latency of the AutoIndexer's engine. An index of real installed
// files (default /usr/share/doc, /usr/include and /usr/share/man, read-only) plus a writable work folder;
// the engine watches them all, and 100 changes (a burst of 60 new files written back to back, as a copy
// or an unpacked archive makes them, then 40 rewrites of settled ones one every 40 ms, each change
// bringing a word of its own) are made in the work folder while the loop below runs the
// window's tick (the delay the engine asks for, then the changes ready in a 60 ms box, as at the default
// priority). Prints the median, p95 and maximum time from each write to the moment its word is in the
// index (the settle time of 3000 ms included), the apply step's own time (one step applies every settled
// change), and checks every word through the query engine at the end.
//
//   autoindex_bench [--home DIR] [FOLDER ...]
#include "BenchUsage.h"

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "indexing/CAutoIndexEngine.h"
#include "platform/CNamedMutex.h"
#include "platform/ZuPaths.h"
#include "query/CQueryEngine.h"
#include "support/IndexSearch.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double MsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A word of letters only, unique per change.
std::string WordOf(int n)
{
    std::string s = "zebench";
    for (int i = 0; i < 3; ++i) {
        s += static_cast<char>('a' + n % 26);
        n /= 26;
    }
    return s;
}

double Percentile(std::vector<double> arr, double dP)
{
    if (arr.empty()) {
        return 0;
    }
    std::sort(arr.begin(), arr.end());
    const std::size_t n = std::min(arr.size() - 1, static_cast<std::size_t>(dP * static_cast<double>(arr.size())));
    return arr[n];
}

int64_t CountFiles(const std::string& sRoot)
{
    int64_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(sRoot, fs::directory_options::skip_permission_denied, ec), end; it != end;
         it.increment(ec)) {
        if (!ec && it->is_regular_file(ec)) {
            ++n;
        }
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "autoindex_bench [--home DIR] [FOLDER ...]";
    if (zu::bench::WantsHelp(argc, argv, kUsage)) {
        return 0;
    }
    std::string sHome;
    std::vector<std::string> arrRoots;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--home") {
            const char* psz = zu::bench::Value(argc, argv, i);
            if (psz == nullptr) {
                return zu::bench::BadArgs(kUsage, "--home needs a folder");
            }
            sHome = psz;
        } else if (zu::bench::IsOption(s)) {
            return zu::bench::BadArgs(kUsage, "unknown option " + s);
        } else {
            arrRoots.push_back(s);
        }
    }
    if (arrRoots.empty()) {
        arrRoots = {"/usr/share/doc/", "/usr/include/", "/usr/share/man/"};
    }
    if (sHome.empty()) {
        const char* pszTmp = std::getenv("TMPDIR");
        sHome = fmt::format("{}/zu-autoindex-bench-{}", pszTmp != nullptr ? pszTmp : "/tmp", getpid());
    }
    fs::create_directories(sHome);
    setenv("ZUFINDER_HOME", sHome.c_str(), 1);
    const std::string sWork = sHome + "/work/";
    fs::create_directories(sWork);

    int64_t nCorpus = 0;
    for (auto& s : arrRoots) {
        if (s.back() != '/') {
            s += '/';
        }
        nCorpus += CountFiles(s);
    }
    std::printf("corpus: %lld files in", static_cast<long long>(nCorpus));
    for (const auto& s : arrRoots) {
        std::printf(" %s", s.c_str());
    }
    std::printf(", work folder %s\n", sWork.c_str());

    CIndexSchema::Register();
    CLogMgr log;
    log.Init(zu::LogsFolder(), zu::DataFolder(), "", "autoindex_bench");
    MLiteDb db;
    db.SetLogMgr(&log);
    db.PreOpen(zu::DataFolder(), false, "autoindex_bench");
    if (!db.Open(true)) {
        std::fprintf(stderr, "cannot open the index in %s\n", sHome.c_str());
        return 1;
    }
    for (const auto& s : arrRoots) {
        db.Add_SettingPath(s, true);
    }
    db.Add_SettingPath(sWork, true);
    {
        MFileFind finder;
        finder.GetIndexer().SetAppMode(1);
        finder.Init(&db, &log);
        finder.CreateThreadpool(false, 0);
        finder.PrepareReindex(true);
        finder.StartReindex2(8192, nullptr, false, true, false);
        const auto t0 = Clock::now();
        finder.SearchDrives2("Zu-Finder 26.0", "");
        // The keys that a first run's post-install pass adds (a file's postings found by its id).
        db.Install_CreateIndexes();
        db.DoCheckpoint(true, 0);
        std::printf("initial index: %lld files in %.1f s\n", static_cast<long long>(finder.m_nFileCount),
                    MsBetween(t0, Clock::now()) / 1000);
    }

    // As in the AutoIndexer, the indexing mutex is held for the engine's life and lent to its passes.
    CNamedMutex indexingMutex("autoindex_bench-Indexing");
    if (!indexingMutex.TryLock()) {
        std::fprintf(stderr, "the indexing mutex cannot be taken\n");
        return 1;
    }
    CReindexEnv env;
    env.pDb = &db;
    env.pLog = &log;
    env.pIndexingMutex = &indexingMutex;
    CAutoIndexEngine engine(env);
    engine.Init(8192, true);
    engine.MonitorAllPaths(true);
    std::printf("watching %zu index paths, %d inotify watches\n", engine.Watcher().GetWatchedDirectories().size(),
                engine.Watcher().GetWatchCount());

    // A real file's text as the body of each written file.
    std::string sBody;
    for (const auto& entry :
         fs::recursive_directory_iterator(arrRoots[0], fs::directory_options::skip_permission_denied)) {
        if (entry.is_regular_file() && entry.path().extension() != ".gz" && entry.file_size() > 2000 &&
            entry.file_size() < 40000) {
            std::ifstream in(entry.path(), std::ios::binary);
            sBody.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            break;
        }
    }

    constexpr int kChanges = 100;
    constexpr int kCreates = 60;
    std::vector<Clock::time_point> arrWritten(kChanges);
    std::vector<double> arrLatency(kChanges, -1);
    std::atomic<int> nWritten{0};
    std::thread writer([&] {
        for (int i = 0; i < kChanges; ++i) {
            // The first 60 create files; the other 40 rewrite the first 40 of them with a new word.
            const int nFile = i < kCreates ? i : i - kCreates;
            std::ofstream out(sWork + fmt::format("change{:03}.txt", nFile), std::ios::binary | std::ios::trunc);
            out << WordOf(i) << "\n" << sBody;
            out.close();
            arrWritten[static_cast<std::size_t>(i)] = Clock::now();
            nWritten.store(i + 1);
            // The new files in one burst; the rewrites after they have settled, each seen on its own.
            if (i >= kCreates - 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(i == kCreates - 1 ? 4000 : 40));
            }
        }
    });

    // The window's tick, as at priority "Medium" (30 ms interval, 60 ms box).
    std::vector<double> arrApplyMs; // each step that applied changes
    const auto tStart = Clock::now();
    int nFound = 0;
    while (nFound < kChanges && MsBetween(tStart, Clock::now()) < 120000) {
        int64_t nDelay = engine.NextDelayMs(30);
        std::this_thread::sleep_for(std::chrono::milliseconds(nDelay < 0 ? 30 : nDelay));
        std::vector<CAutoIndexEngine::Row> arrRows;
        if (engine.ApplyReady(60, arrRows) > 0) {
            arrApplyMs.push_back(static_cast<double>(engine.LastApplyMs()));
        }
        engine.Periodic(arrRows);
        // Which words are searchable now (the word tables the query engine reads).
        const int nUpTo = nWritten.load();
        for (int i = 0; i < nUpTo; ++i) {
            if (arrLatency[static_cast<std::size_t>(i)] >= 0) {
                continue;
            }
            int nCount = 0;
            const std::string sWord = WordOf(i);
            db.QueryOneInt_s("SELECT COUNT(*) FROM FtsWord_" + std::to_string(db.Part_LookupTable5(sWord)) +
                                 " W WHERE W.WordTextLower=?1 AND EXISTS (SELECT 1 FROM fwc" +
                                 std::to_string(db.Part_LookupTable5(sWord)) + " C WHERE C.WordID=W.WordID)",
                             sWord, nCount, false);
            if (nCount > 0) {
                arrLatency[static_cast<std::size_t>(i)] =
                    MsBetween(arrWritten[static_cast<std::size_t>(i)], Clock::now());
                ++nFound;
            }
        }
    }
    writer.join();

    std::vector<double> arrDone;
    for (double d : arrLatency) {
        if (d >= 0) {
            arrDone.push_back(d);
        }
    }
    std::printf("change to searchable (settle 3000 ms included), %zu of %d changes: median %.0f ms, p95 %.0f ms, "
                "max %.0f ms\n",
                arrDone.size(), kChanges, Percentile(arrDone, 0.5), Percentile(arrDone, 0.95),
                Percentile(arrDone, 1.0));
    std::printf("apply step (%zu steps applied changes): median %.1f ms, p95 %.1f ms, max %.1f ms\n", arrApplyMs.size(),
                Percentile(arrApplyMs, 0.5), Percentile(arrApplyMs, 0.95), Percentile(arrApplyMs, 1.0));

    // Every word of the last version of each file through the query engine.
    CQueryEngine qe;
    qe.Init(&db, &log);
    int nSearchable = 0;
    for (int i = 0; i < kChanges; ++i) {
        const bool bRewritten = i < kChanges - kCreates; // its word was replaced by a later one
        const zu::test::CIndexHits hits = zu::test::SearchIndex(qe, WordOf(i));
        const bool bHit = hits.Ran() && hits.arrPaths.size() == 1;
        nSearchable += bHit != bRewritten ? 1 : 0;
    }
    std::printf("query engine: %d of %d words as expected (the 40 rewritten files no longer hold their first word)\n",
                nSearchable, kChanges);
    engine.MonitorAllPaths(false);
    db.Close();
    std::error_code ec;
    fs::remove_all(sHome, ec);
    return nSearchable == kChanges ? 0 : 1;
}
