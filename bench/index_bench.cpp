// index_bench: indexes a corpus of real files (read-only; by default documentation, headers, icons and
// data that Debian packages install under /usr) into a fresh index, then runs a second pass with nothing
// changed, and prints files/s, MB/s, peak memory, CPU seconds and the size of the index.
//
//   index_bench [--home DIR] [--threads N] [FOLDER ...]
//
// --home: where the index goes (default: a new folder under $TMPDIR); it is removed at the end unless
// --keep is given. The corpus folders are never written.
#include "base/db/CIndexSchema.h"
#include "base/index/MFileFind.h"
#include "base/db/MLiteDb.h"
#include "platform/ZuPaths.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

int64_t IndexBytes(const std::string& sFolder)
{
    int64_t n = 0;
    std::error_code ec;
    for (const char* psz : {"ZuSl.db", "ZuSl.db-wal"}) {
        const auto nSize = fs::file_size(sFolder + psz, ec);
        if (!ec) {
            n += static_cast<int64_t>(nSize);
        }
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arrRoots;
    std::string sHome;
    int nThreads = 0;
    bool bKeep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--home" && i + 1 < argc) {
            sHome = argv[++i];
        } else if (s == "--threads" && i + 1 < argc) {
            nThreads = std::atoi(argv[++i]);
        } else if (s == "--keep") {
            bKeep = true;
        } else {
            arrRoots.push_back(fs::path(s).lexically_normal().string());
        }
    }
    if (arrRoots.empty()) {
        for (const char* psz : {"/usr/share/doc", "/usr/include", "/usr/share/icons", "/usr/share/qt6",
                                "/usr/share/poppler", "/usr/share/xml", "/usr/share/mime"}) {
            if (fs::is_directory(psz)) {
                arrRoots.emplace_back(psz);
            }
        }
    }
    if (sHome.empty()) {
        const char* pszTmp = std::getenv("TMPDIR");
        sHome = fmt::format("{}/zu-index-bench-{}", pszTmp != nullptr ? pszTmp : "/tmp", getpid());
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

    CIndexSchema::Register();
    MLiteDb db;
    db.PreOpen(zu::DataFolder(), false, "index_bench");
    if (!db.Open(true)) {
        std::fprintf(stderr, "cannot open the index in %s\n", sHome.c_str());
        return 1;
    }
    for (const auto& sRoot : arrRoots) {
        db.Add_SettingPath(sRoot, true);
    }
    const int64_t nEmptyBytes = IndexBytes(db.GetDataFolder());

    MFileFind finder;
    finder.GetIndexer().SetAppMode(1);
    finder.Init(&db, nullptr);
    finder.CreateThreadpool(false, nThreads);

    // Full index.
    ResetPeak();
    finder.PrepareReindex(true);
    finder.StartReindex2(8192, nullptr, false, true, false);
    const double dCpu0 = CpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    const int nResult = finder.SearchDrives2("Zu-Finder 26.0", "");
    // The pass ends with its checkpoint (as a re-index pass does), so that the index is in its file.
    db.DoCheckpoint(true, 0);
    const double dPass1 = Seconds(t0);
    const double dCpu1 = CpuSeconds() - dCpu0;
    const double dPeak1 = PeakMb();
    const int64_t nIndexBytes = IndexBytes(db.GetDataFolder());
    std::printf("full pass: result %s, %lld files indexed, %.2f s, %.0f files/s, %.1f MB/s, CPU %.1f s, peak %.0f MB\n",
                MFileFind::GetRetMode(nResult).c_str(), static_cast<long long>(finder.m_nFileCount), dPass1,
                nFiles / dPass1, nBytes / 1048576.0 / dPass1, dCpu1, dPeak1);
    std::printf("  aspects (thread-summed): load %.1f s, tokenize %.1f s, clean %.1f s; writer: words %.1f s, "
                "rows %.1f s\n",
                finder.m_dFileLoadMs / 1000, finder.m_dFileTokenizeMs / 1000, finder.m_dCleanWordsMs / 1000,
                finder.m_dCacheWordsMs / 1000, finder.m_dWriteWordsMs / 1000);
    std::printf("index: %.1f MB (%.1f MB of it the empty schema), %.2fx the corpus\n", nIndexBytes / 1048576.0,
                nEmptyBytes / 1048576.0, static_cast<double>(nIndexBytes) / static_cast<double>(nBytes));

    t0 = std::chrono::steady_clock::now();
    db.AnalyzeDb(false);
    std::printf("analyze: %.2f s\n", Seconds(t0));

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
    if (!bKeep) {
        std::error_code ec;
        fs::remove_all(sHome, ec);
    }
    return nResult == MFileFind::kResultOk && nResult2 == MFileFind::kResultOk ? 0 : 1;
}
