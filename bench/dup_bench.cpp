// dup_bench: how fast the File Duplicates run finds the identical files of real folders. It runs the
// whole run (the listing, the size buckets, the hash pre-grouping of large buckets and the lock-step
// comparison) over the given folders, by default /usr/share/doc, /usr/include, /usr/share and /usr/lib, with
// the System and Program folder lists empty (the defaults would skip /usr/share and /usr/include), and
// prints per folder the files listed, the groups, the duplicates, the wasted space and the time of the
// fastest run with the machine load. A second figure times the comparison of two large identical files
// (64 MB each, written under $TMPDIR), read a block at a time.
//
//   dup_bench [--runs N] [folder ...]
#include "BenchUsage.h"

#include "tools/CDupEngine.h"
#include "tools/CDupFinder.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

double NowSec()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string s;
    std::getline(in, s);
    return s.substr(0, s.find(' '));
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "dup_bench [--runs N] [FOLDER ...]";
    if (zu::bench::WantsHelp(argc, argv, kUsage)) {
        return 0;
    }
    int nRuns = 3;
    std::vector<std::string> arrFolders;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        long long n = 0;
        if (s == "--runs") {
            if (!zu::bench::IntArg(argc, argv, i, 1, 1000000, n)) {
                return zu::bench::BadArgs(kUsage, "--runs needs a number of at least 1");
            }
            nRuns = static_cast<int>(n);
        } else if (zu::bench::IsOption(s)) {
            return zu::bench::BadArgs(kUsage, "unknown option " + s);
        } else {
            arrFolders.push_back(s);
        }
    }
    if (arrFolders.empty()) {
        arrFolders = {"/usr/share/doc", "/usr/include", "/usr/share", "/usr/lib"};
    }
    for (const std::string& sFolder : arrFolders) {
        CDupFinder::Options opt;
        opt.sPath = sFolder;
        double dBest = 1e30;
        CDupFinder::Result r;
        for (int n = 0; n < nRuns; ++n) {
            const double t0 = NowSec();
            r = CDupFinder::Run(opt, nullptr, {});
            dBest = std::min(dBest, NowSec() - t0);
        }
        size_t nGroups = 0;
        for (const auto& row : r.arrRows) {
            nGroups += row.bMessage ? 0 : 1;
        }
        std::printf("%-22s files %7lld  groups %6zu  duplicates %7lld  wasted %12s  best of %d: %8.1f ms  (load %s)\n",
                    sFolder.c_str(), static_cast<long long>(r.nTotalFiles), nGroups,
                    static_cast<long long>(r.nDuplicate), CDupEngine::SizeText(r.dWastedKB).c_str(), nRuns,
                    dBest * 1000, Load().c_str());
    }

    // Two large identical files: the comparison's own rate.
    const char* pszTmp = std::getenv("TMPDIR");
    const std::string sDir =
        std::string(pszTmp != nullptr && *pszTmp ? pszTmp : "/tmp") + "/dup_bench_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(sDir);
    std::string sBlock(1 << 20, '\0');
    for (size_t i = 0; i < sBlock.size(); ++i) {
        sBlock[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    for (const char* p : {"a.bin", "b.bin"}) {
        std::ofstream out(sDir + p, std::ios::binary);
        for (int i = 0; i < 64; ++i) {
            out.write(sBlock.data(), static_cast<std::streamsize>(sBlock.size()));
        }
    }
    double dBest = 1e30;
    for (int n = 0; n < nRuns; ++n) {
        CDupEngine engine(false);
        engine.Start(nullptr, 0);
        engine.AddFileBySize(64u << 20, sDir + "a.bin");
        engine.AddFileBySize(64u << 20, sDir + "b.bin");
        engine.m_nFileCount = 2;
        const double t0 = NowSec();
        engine.AnalyzeGroups(2, "", 2 * 65536.0);
        dBest = std::min(dBest, NowSec() - t0);
    }
    std::printf("two identical 64 MB files: best of %d: %.1f ms, %.0f MB/s read  (load %s)\n", nRuns, dBest * 1000,
                128 / dBest, Load().c_str());
    std::filesystem::remove_all(sDir);
    return 0;
}
