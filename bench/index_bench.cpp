// index_bench: a first run as the install makes it (a new index patched to the current version, the full
// pass, the post-install pass with its key partitioning and analysis) over a corpus of real files
// (read-only; by default documentation, headers, icons and data that Debian packages install under /usr)
// or over a seeded synthetic corpus, then a second pass with nothing changed. Prints each step's time,
// files/s, MB/s, peak memory, CPU seconds and the size of the index with its WAL and shared-memory files.
//
//   index_bench [--home DIR] [--threads N] [--keep] [--pass-only] [--synthetic N [--seed S]]
//               [--pending-rows N] [--trans-ms N] [--cache-kb N] [--cached-words N] [--no-name-trigger]
//               [FOLDER ...]
//
// --home: where the index goes (default: a new folder under $TMPDIR); it is removed at the end unless
// --keep is given. The corpus folders are never written. --synthetic N writes N text files of 30 to 300
// words each, drawn from a 300,000-word vocabulary with Zipf frequencies (seed S, default 1), into the
// home folder and indexes them instead. --pass-only stops after the full pass (no post-install pass, no
// second pass). --pending-rows, --trans-ms, --cache-kb and --cached-words set the writer's flush thresholds,
// its page cache and the bound of its word-id cache;
// --no-name-trigger drops the trigger that keeps the names' trigram index, to measure its cost (the index
// made then is not complete).
#include "BenchUsage.h"

#include "app/CAppDbTasks.h"
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "platform/ZuPaths.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the calling thread: the pass's crawler and index writer run on it, and the writer, the one
// thread that stores every result, bounds the rate; this figure hardly depends on the machine's load.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// VmHWM of /proc/self/status in MB.
double PeakMb()
{
    std::ifstream f("/proc/self/status");
    std::string sLine;
    while (std::getline(f, sLine)) {
        if (sLine.rfind("VmHWM:", 0) == 0) {
            return std::strtod(sLine.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

// Resets the peak so that the pass's own peak is measured (Linux: write 5 to clear_refs).
void ResetPeak()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

// Regular files and their bytes below sRoot, folder symlinks not followed (as the crawler does).
void CountCorpus(const std::string& sRoot, int64_t& nFiles, int64_t& nBytes)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(sRoot, fs::directory_options::skip_permission_denied, ec), end; it != end;
         it.increment(ec)) {
        if (ec) {
            continue;
        }
        std::error_code ec2;
        const auto st = it->symlink_status(ec2);
        if (fs::is_symlink(st)) {
            const auto stTarget = it->status(ec2);
            if (!ec2 && fs::is_regular_file(stTarget)) {
                ++nFiles;
                nBytes += static_cast<int64_t>(fs::file_size(it->path(), ec2));
            }
            continue;
        }
        if (fs::is_regular_file(st)) {
            ++nFiles;
            nBytes += static_cast<int64_t>(it->file_size(ec2));
        }
    }
}

// Bytes the process wrote through write calls and to the disk so far (/proc/self/io: wchar, write_bytes).
void WrittenBytes(int64_t& nCalls, int64_t& nDisk)
{
    std::ifstream f("/proc/self/io");
    std::string sLine;
    nCalls = nDisk = 0;
    while (std::getline(f, sLine)) {
        if (sLine.rfind("wchar:", 0) == 0) {
            nCalls = std::strtoll(sLine.c_str() + 6, nullptr, 10);
        } else if (sLine.rfind("write_bytes:", 0) == 0) {
            nDisk = std::strtoll(sLine.c_str() + 12, nullptr, 10);
        }
    }
}

// The machine's load, as the figures depend on it.
void PrintLoad()
{
    std::ifstream f("/proc/loadavg");
    std::string s;
    std::getline(f, s);
    std::printf("load average: %s\n", s.c_str());
}

// The index with its WAL and shared-memory files, and the text cache beside it (with its own), in bytes.
int64_t IndexBytes(const std::string& sFolder, int64_t* pnTextCache = nullptr)
{
    int64_t n = 0;
    std::error_code ec;
    for (const char* psz : {"ZuSl-Text.db", "ZuSl-Text.db-wal", "ZuSl-Text.db-shm"}) {
        const auto nSize = fs::file_size(sFolder + psz, ec);
        if (!ec) {
            n += static_cast<int64_t>(nSize);
        }
    }
    if (pnTextCache != nullptr) {
        *pnTextCache = n;
    }
    for (const char* psz : {"ZuSl.db", "ZuSl.db-wal", "ZuSl.db-shm"}) {
        const auto nSize = fs::file_size(sFolder + psz, ec);
        if (!ec) {
            n += static_cast<int64_t>(nSize);
        }
    }
    return n;
}

// A word of the synthetic vocabulary: its rank spelled in letters, with a seeded tail so that words do not
// share long prefixes in order.
std::string SyntheticWord(uint32_t nRank, std::mt19937& rng)
{
    std::string s;
    uint32_t n = nRank;
    do {
        s += char('a' + n % 26);
        n /= 26;
    } while (n != 0);
    const int nTail = 2 + int(rng() % 5);
    for (int i = 0; i < nTail; ++i) {
        s += char('a' + rng() % 26);
    }
    return s;
}

// nFiles files of 30 to 300 words (Zipf over 300,000 words, exponent 1) in folders of 1,000 below sRoot.
bool WriteSyntheticCorpus(const std::string& sRoot, int64_t nFiles, uint32_t nSeed)
{
    constexpr uint32_t kWords = 300000;
    std::mt19937 rng(nSeed);
    std::vector<std::string> arrVocab;
    arrVocab.reserve(kWords);
    for (uint32_t n = 0; n < kWords; ++n) {
        arrVocab.push_back(SyntheticWord(n, rng));
    }
    std::vector<double> arrCdf(kWords);
    double dSum = 0;
    for (uint32_t n = 0; n < kWords; ++n) {
        dSum += 1.0 / double(n + 1);
        arrCdf[n] = dSum;
    }
    std::uniform_real_distribution<double> pick(0.0, dSum);
    std::uniform_int_distribution<int> length(30, 300);
    for (int64_t k = 0; k < nFiles; ++k) {
        const std::string sFolder = fmt::format("{}f{:04}/", sRoot, k / 1000);
        if (k % 1000 == 0) {
            std::error_code ec;
            fs::create_directories(sFolder, ec);
        }
        std::ofstream out(fmt::format("{}f{:07}.txt", sFolder, k), std::ios::binary);
        const int nLength = length(rng);
        for (int i = 0; i < nLength; ++i) {
            const auto it = std::lower_bound(arrCdf.begin(), arrCdf.end(), pick(rng));
            out << arrVocab[std::min<std::size_t>(std::size_t(it - arrCdf.begin()), kWords - 1)]
                << (i % 12 == 11 ? '\n' : ' ');
        }
        if (!out) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage =
        "index_bench [--home DIR] [--threads N] [--pass-only] [--keep] [--synthetic FILES [--seed N]] [--pending-rows "
        "N] [--trans-ms N] [--cache-kb N] [--cached-words N] [--no-name-trigger] [FOLDER ...]";
    if (zu::bench::WantsHelp(argc, argv, kUsage)) {
        return 0;
    }
    std::vector<std::string> arrRoots;
    std::string sHome;
    int nThreads = 0;
    bool bKeep = false;
    bool bPassOnly = false;
    int64_t nSynthetic = 0;
    uint32_t nSeed = 1;
    int64_t nPendingRows = 0;
    int64_t nTransMs = 0;
    int nCacheKb = 0;
    int64_t nCachedWords = 0;
    bool bNoNameTrigger = false;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--home" && i + 1 < argc) {
            sHome = argv[++i];
        } else if (s == "--threads" && i + 1 < argc) {
            nThreads = static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s));
        } else if (s == "--pass-only") {
            bPassOnly = true;
        } else if (s == "--keep") {
            bKeep = true;
        } else if (s == "--synthetic" && i + 1 < argc) {
            nSynthetic = zu::bench::NumberOrExit(argv[++i], kUsage, s);
        } else if (s == "--pending-rows" && i + 1 < argc) {
            nPendingRows = zu::bench::NumberOrExit(argv[++i], kUsage, s);
        } else if (s == "--trans-ms" && i + 1 < argc) {
            nTransMs = zu::bench::NumberOrExit(argv[++i], kUsage, s);
        } else if (s == "--cache-kb" && i + 1 < argc) {
            nCacheKb = static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s));
        } else if (s == "--cached-words" && i + 1 < argc) {
            nCachedWords = zu::bench::NumberOrExit(argv[++i], kUsage, s);
        } else if (s == "--no-name-trigger") {
            bNoNameTrigger = true;
        } else if (s == "--seed" && i + 1 < argc) {
            nSeed = static_cast<uint32_t>(zu::bench::NumberOrExit(argv[++i], kUsage, s));
        } else if (zu::bench::IsOption(s)) {
            return zu::bench::BadArgs(kUsage, "unknown argument or missing value: " + s);
        } else {
            arrRoots.push_back(fs::path(s).lexically_normal().string());
        }
    }
    if (sHome.empty()) {
        const char* pszTmp = std::getenv("TMPDIR");
        sHome = fmt::format("{}/zu-index-bench-{}", pszTmp != nullptr ? pszTmp : "/tmp", getpid());
    }
    if (nSynthetic > 0) {
        const std::string sRoot = sHome + "/synthetic/";
        const auto tGen = std::chrono::steady_clock::now();
        if (!WriteSyntheticCorpus(sRoot, nSynthetic, nSeed)) {
            std::fprintf(stderr, "cannot write the synthetic corpus in %s\n", sRoot.c_str());
            return 1;
        }
        std::printf("synthetic corpus: %lld files, seed %u, written in %.1f s\n", static_cast<long long>(nSynthetic),
                    nSeed, Seconds(tGen));
        arrRoots.assign(1, sRoot);
    }
    if (arrRoots.empty()) {
        for (const char* psz : {"/usr/share/doc", "/usr/include", "/usr/share/icons", "/usr/share/qt6",
                                "/usr/share/poppler", "/usr/share/xml", "/usr/share/mime"}) {
            if (fs::is_directory(psz)) {
                arrRoots.emplace_back(psz);
            }
        }
    }
    fs::create_directories(sHome);
    setenv("ZUFINDER_HOME", sHome.c_str(), 1);

    int64_t nFiles = 0;
    int64_t nBytes = 0;
    for (auto& sRoot : arrRoots) {
        if (sRoot.back() != '/') {
            sRoot += '/';
        }
        CountCorpus(sRoot, nFiles, nBytes);
    }
    std::printf("corpus: %lld files, %.1f MB in %zu folders:", static_cast<long long>(nFiles), nBytes / 1048576.0,
                arrRoots.size());
    for (const auto& s : arrRoots) {
        std::printf(" %s", s.c_str());
    }
    std::printf("\n");

    PrintLoad();
    // The first run: a new index brought to the current version, as the install does it.
    const auto tRun = std::chrono::steady_clock::now();
    CIndexSchema::Register();
    MLiteDb db;
    db.PreOpen(zu::DataFolder(), false, "index_bench");
    if (!db.Open(true)) {
        std::fprintf(stderr, "cannot open the index in %s\n", sHome.c_str());
        return 1;
    }
    int nIndexed = 0;
    CAppDbTasks tasks(&db, nullptr);
    tasks.CheckDbVersion(false, nIndexed);
    const double dCreate = Seconds(tRun);
    for (const auto& sRoot : arrRoots) {
        db.Add_SettingPath(sRoot, true);
    }
    // The pages of the new database, wherever they are (most are still in its write-ahead log then).
    int64_t nPages = 0;
    int64_t nPageSize = 0;
    db.QueryOneInt64("PRAGMA page_count", nPages, false);
    db.QueryOneInt64("PRAGMA page_size", nPageSize, false);
    const int64_t nEmptyBytes = nPages * nPageSize;

    MFileFind finder;
    finder.GetIndexer().SetAppMode(1);
    finder.Init(&db, nullptr);
    if (nPendingRows > 0) {
        finder.m_nMaxPendingRows = static_cast<std::size_t>(nPendingRows);
    }
    if (nTransMs > 0) {
        finder.m_nMaxTransMs = nTransMs;
    }
    if (nCacheKb > 0) {
        finder.m_nWriterCacheKb = nCacheKb;
    }
    if (nCachedWords > 0) {
        finder.m_nMaxCachedWords = static_cast<std::size_t>(nCachedWords);
    }
    finder.CreateThreadpool(false, nThreads);

    if (bNoNameTrigger) {
        db.Exec_NoRowCt("DROP TRIGGER IF EXISTS TRG_Uri_NameTri_Insert");
    }
    // Full index.
    ResetPeak();
    finder.PrepareReindex(true);
    finder.StartReindex2(8192, nullptr, false, true, false);
    const double dCpu0 = CpuSeconds();
    const double dThreadCpu0 = ThreadCpuSeconds();
    int64_t nWrite0 = 0;
    int64_t nDisk0 = 0;
    WrittenBytes(nWrite0, nDisk0);
    auto t0 = std::chrono::steady_clock::now();
    const int nResult = finder.SearchDrives2("Zu-Finder 26.0", "");
    // The pass ends with its checkpoint (as a re-index pass does), so that the index is in its file.
    db.DoCheckpoint(true, 0);
    const double dPass1 = Seconds(t0);
    const double dCpu1 = CpuSeconds() - dCpu0;
    const double dWriterCpu = ThreadCpuSeconds() - dThreadCpu0;
    const double dPeak1 = PeakMb();
    const int64_t nIndexBytes = IndexBytes(db.GetDataFolder());
    int64_t nWrite1 = 0;
    int64_t nDisk1 = 0;
    WrittenBytes(nWrite1, nDisk1);
    std::printf("full pass: result %s, %lld files indexed, %.2f s, %.0f files/s, %.1f MB/s, CPU %.1f s, peak %.0f MB\n",
                MFileFind::GetRetMode(nResult).c_str(), static_cast<long long>(finder.m_nFileCount), dPass1,
                nFiles / dPass1, nBytes / 1048576.0 / dPass1, dCpu1, dPeak1);
    std::printf("  aspects (thread-summed): load %.1f s, tokenize %.1f s, clean %.1f s; writer: words %.1f s, "
                "rows %.1f s\n",
                finder.m_dFileLoadMs / 1000, finder.m_dFileTokenizeMs / 1000, finder.m_dCleanWordsMs / 1000,
                finder.m_dCacheWordsMs / 1000, finder.m_dWriteWordsMs / 1000);
    std::printf("  crawler and writer thread: CPU %.1f s, %.0f files per CPU second (the rate on an idle machine, "
                "when the writer bounds it)\n",
                dWriterCpu, nFiles / std::max(0.001, dWriterCpu));
    std::printf("  written: %.0f MB by write calls, %.0f MB to the disk\n", (nWrite1 - nWrite0) / 1048576.0,
                (nDisk1 - nDisk0) / 1048576.0);
    std::printf("  extraction pool: at most %.1f MB in flight (texts and results between the files and the writer)\n",
                finder.m_nPeakBytesInFlight / 1048576.0);
    std::printf("index: %.1f MB (%.1f MB of it the empty schema), %.2fx the corpus\n", nIndexBytes / 1048576.0,
                nEmptyBytes / 1048576.0, static_cast<double>(nIndexBytes) / static_cast<double>(nBytes));

    if (bPassOnly) {
        db.Close();
        PrintLoad();
        if (!bKeep) {
            std::error_code ec;
            fs::remove_all(sHome, ec);
        }
        return nResult == MFileFind::kResultOk ? 0 : 1;
    }
    t0 = std::chrono::steady_clock::now();
    int nDone = 0;
    const bool bPostInstall = tasks.PostInstall(nullptr, nullptr, static_cast<int>(finder.m_nFileCount), nDone);
    const double dPost = Seconds(t0);
    const double dRun = Seconds(tRun);
    std::printf("post-install pass: %s, %.2f s\n", bPostInstall ? "complete" : tasks.GetErrorText().c_str(), dPost);
    std::printf("first run: %.2f s (new index %.2f s, pass %.2f s, post-install %.2f s); target at most %.2f s "
                "(1.3 x the pass + 5 s)\n",
                dRun, dCreate, dPass1, dPost, 1.3 * dPass1 + 5.0);
    int64_t nTextBytes = 0;
    const int64_t nFinalBytes = IndexBytes(db.GetDataFolder(), &nTextBytes);
    std::printf("index after the first run: %.1f MB (%.1f MB of it the text cache), %.2fx the corpus\n",
                nFinalBytes / 1048576.0, nTextBytes / 1048576.0,
                static_cast<double>(nFinalBytes) / static_cast<double>(std::max<int64_t>(1, nBytes)));

    // Second pass, nothing changed.
    ResetPeak();
    finder.PrepareReindex(false);
    const double dCpu2 = CpuSeconds();
    t0 = std::chrono::steady_clock::now();
    const int nResult2 = finder.SearchDrives2("Zu-Finder 26.0", "");
    const double dPass2 = Seconds(t0);
    std::printf("second pass: result %s, %d unchanged, %d added, %d updated, %d removed, %.2f s (%.2f s per 40,000 "
                "files), CPU %.1f s, peak %.0f MB\n",
                MFileFind::GetRetMode(nResult2).c_str(), finder.m_nUnchangedCt, finder.m_nAddCt, finder.m_nModifyCt,
                finder.m_nDeleteCt, dPass2, dPass2 * 40000.0 / std::max<int64_t>(1, nFiles), CpuSeconds() - dCpu2,
                PeakMb());
    db.Close();
    PrintLoad();
    if (!bKeep) {
        std::error_code ec;
        fs::remove_all(sHome, ec);
    }
    return nResult == MFileFind::kResultOk && nResult2 == MFileFind::kResultOk ? 0 : 1;
}
