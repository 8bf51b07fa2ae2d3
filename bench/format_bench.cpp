// format_bench: the speed of each document format, through the loader alone and through a full index
// pass. For every format of the format fixtures (tests/indexing/FormatFixtures) it writes N files of
// varied words into a temporary folder, times ZuExtract's loader over them (one thread) and a full index
// pass of that folder alone into a fresh index, and prints a table of MB/s (bytes of the files on disk)
// and files/s. PDF files found under /usr/share/doc get a row of their own ("pdf (real)").
//
//   format_bench [--count N] [--lines L] [--threads T] [--home DIR] [--keep]
//
// --count: files per format (default 400); --lines: lines of ten words per file (default 150); the
// loader runs over the files again and again until a second has passed;
// --threads: extraction workers of the index pass (0: one per core); --home: the scratch folder (default:
// a new folder under $TMPDIR, removed at the end unless --keep).
#include "BenchUsage.h"

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/extract/ZuExtract.h"
#include "base/index/MFileFind.h"
#include "indexing/FormatFixtures.h"
#include "platform/ZuPaths.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A pronounceable word of its own for every n (letters only, so that the word rules keep it whole).
std::string Word(uint64_t n)
{
    static const char* const kSyllables[] = {"ka", "lo", "mi",  "nu",  "pe",  "ra",  "si",  "to",
                                             "ve", "zu", "bri", "dan", "fel", "gor", "hul", "jin"};
    std::string s;
    n = n * 2654435761u % 1000003u;
    do {
        s += kSyllables[n % 16];
        n /= 16;
    } while (n);
    return s;
}

// nLines lines of ten words; file k of a format gets words of its own range.
std::string Text(int k, int nLines)
{
    std::string s;
    for (int i = 0; i < nLines; ++i) {
        for (int j = 0; j < 10; ++j) {
            s += (j ? " " : "") + Word(static_cast<uint64_t>(k) * 997u + static_cast<uint64_t>(i * 10 + j) % 1500u);
        }
        s += '\n';
    }
    return s;
}

struct CFileSet
{
    std::vector<std::string> arrPaths;
    int64_t nBytes = 0;
};

struct CExtractTiming
{
    double dSeconds = 0;
    int64_t nTextBytes = 0;
    int nNoData = 0;
};

// Extracts every file, over and over until a second has passed (at least once); nRepeat gets the rounds.
CExtractTiming TimeExtraction(int nFtsAppID, const CFileSet& files, int& nRepeat)
{
    CExtractTiming t;
    const auto t0 = std::chrono::steady_clock::now();
    for (nRepeat = 0; nRepeat == 0 || Seconds(t0) < 1.0; ++nRepeat) {
        for (const auto& sPath : files.arrPaths) {
            zu::CExtractResult res;
            zu::ExtractText(nFtsAppID, sPath, zu::kDefaultMaxBytes, res);
            t.nTextBytes += static_cast<int64_t>(res.sText.size());
            t.nNoData += res.bNoData ? 1 : 0;
        }
    }
    t.dSeconds = Seconds(t0);
    return t;
}

// A full index pass of sRoot into a copy of the empty index sTemplate placed in sDataFolder, with the
// content of every extension given text-indexed. Returns the seconds of the pass, -1 on failure.
double TimeIndexPass(const std::string& sTemplate, const std::string& sDataFolder, const std::string& sRoot,
                     const std::vector<std::string>& arrExts, int nThreads, int64_t& nIndexed)
{
    std::error_code ec;
    fs::create_directories(sDataFolder, ec);
    fs::copy_file(sTemplate, sDataFolder + "ZuSl.db", fs::copy_options::overwrite_existing, ec);
    if (ec) {
        return -1;
    }
    MLiteDb db;
    db.PreOpen(sDataFolder, false, "format_bench");
    if (!db.Open(true)) {
        return -1;
    }
    for (const auto& sExt : arrExts) {
        MLiteStmtPtr p = db.StmtGetPtr("UPDATE Extension SET IsFtsExt=1 WHERE ExtText=?1");
        if (p) {
            p->Bind_TextStatic(1, sExt);
            p->Step_Row();
        }
    }
    db.Add_SettingPath(sRoot, true);
    MFileFind finder;
    finder.GetIndexer().SetAppMode(1);
    finder.Init(&db, nullptr);
    finder.CreateThreadpool(false, nThreads);
    finder.PrepareReindex(true);
    finder.StartReindex2(8192, nullptr, false, true, false);
    const auto t0 = std::chrono::steady_clock::now();
    const int nResult = finder.SearchDrives2("Zu-Finder 26.0", "");
    db.DoCheckpoint(true, 0);
    const double dSeconds = Seconds(t0);
    nIndexed = finder.m_nFileCount;
    db.Close();
    return nResult == MFileFind::kResultOk ? dSeconds : -1;
}

void PrintRow(const std::string& sName, int nFtsAppID, const CFileSet& files, int nRepeat, const CExtractTiming& x,
              double dPass, int64_t nIndexed)
{
    const double dMb = static_cast<double>(files.nBytes) / 1048576.0;
    const double dFiles = static_cast<double>(files.arrPaths.size());
    std::string sPass = "      -          -          -";
    if (dPass > 0) {
        sPass = fmt::format("{:7.2f} {:10.1f} {:10.0f}", dPass, dMb / dPass, static_cast<double>(nIndexed) / dPass);
    } else if (dPass < 0 && nIndexed >= 0) {
        sPass = "  failed";
    }
    std::printf("%-12s %5d %6zu %8.2f %4d %8.2f %10.1f %10.0f %9.1f %6d | %s\n", sName.c_str(), nFtsAppID,
                files.arrPaths.size(), dMb, nRepeat, x.dSeconds, dMb * nRepeat / x.dSeconds,
                dFiles * nRepeat / x.dSeconds, static_cast<double>(x.nTextBytes) / 1048576.0 / nRepeat,
                x.nNoData / nRepeat, sPass.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "format_bench [--count N] [--lines L] [--threads T] [--home DIR] [--keep]";
    if (zu::bench::WantsHelp(argc, argv, kUsage)) {
        return 0;
    }
    int nCount = 400;
    int nLines = 150;
    int nThreads = 0;
    std::string sHome;
    bool bKeep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--count" && i + 1 < argc) {
            nCount = std::max(1, static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s)));
        } else if (s == "--lines" && i + 1 < argc) {
            nLines = std::max(1, static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s)));
        } else if (s == "--threads" && i + 1 < argc) {
            nThreads = static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s));
        } else if (s == "--home" && i + 1 < argc) {
            sHome = argv[++i];
        } else if (s == "--keep") {
            bKeep = true;
        } else {
            return zu::bench::BadArgs(kUsage, "unknown argument or missing value: " + s);
        }
    }
    if (sHome.empty()) {
        const char* pszTmp = std::getenv("TMPDIR");
        sHome = fmt::format("{}/zu-format-bench-{}", pszTmp != nullptr ? pszTmp : "/tmp", getpid());
    }
    if (sHome.back() != '/') {
        sHome += '/';
    }
    fs::create_directories(sHome);
    setenv("ZUFINDER_HOME", sHome.c_str(), 1);

    // The empty index, made once (its 998 partitions take a few seconds) and copied for every pass.
    CIndexSchema::Register();
    const std::string sTemplateFolder = sHome + "template/";
    fs::create_directories(sTemplateFolder);
    {
        MLiteDb db;
        db.PreOpen(sTemplateFolder, false, "format_bench");
        if (!db.Open(true)) {
            std::fprintf(stderr, "cannot create the index in %s\n", sTemplateFolder.c_str());
            return 1;
        }
        // The column that the program's patch chain adds; the passes below turn content on per format.
        db.Disable_Sqlite_log(true);
        db.Exec_NoRowCt("ALTER TABLE Extension ADD COLUMN IsFtsExt int NOT NULL DEFAULT(0)", false, false);
        db.Disable_Sqlite_log(false);
        db.DoCheckpoint(true, 0);
        db.Close();
    }
    const std::string sTemplate = sTemplateFolder + "ZuSl.db";

    std::printf("%d files per format, %d lines of 10 words each (archives: one member per line)\n", nCount, nLines);
    std::printf("%-12s %5s %6s %8s %4s %8s %10s %10s %9s %6s | %7s %10s %10s\n", "format", "id", "files", "MB", "rnds",
                "ext s", "ext MB/s", "ext f/s", "text MB", "nodata", "pass s", "pass MB/s", "pass f/s");
    bool bAllOk = true;
    for (const auto& spec : zu::test::FormatSpecs()) {
        const std::string sExt = spec.pszExt;
        const std::string sRoot = fmt::format("{}corpus/{}/", sHome, sExt.substr(1));
        fs::create_directories(sRoot);
        CFileSet files;
        for (int k = 0; k < nCount; ++k) {
            const std::string sPath = fmt::format("{}doc{:05}{}", sRoot, k, sExt);
            if (!zu::test::WriteFormatFile(sExt, sPath, Text(k, nLines))) {
                std::fprintf(stderr, "cannot write %s\n", sPath.c_str());
                return 1;
            }
            files.arrPaths.push_back(sPath);
            files.nBytes += static_cast<int64_t>(fs::file_size(sPath));
        }
        int nRepeat = 0;
        const CExtractTiming x = TimeExtraction(spec.nFtsAppID, files, nRepeat);
        int64_t nIndexed = 0;
        const double dPass = TimeIndexPass(sTemplate, fmt::format("{}data-{}/", sHome, sExt.substr(1)), sRoot, {sExt},
                                           nThreads, nIndexed);
        bAllOk = bAllOk && dPass >= 0;
        PrintRow(sExt, spec.nFtsAppID, files, nRepeat, x, dPass, nIndexed);
    }

    // Real PDF files of the installed documentation, read in place (extraction only, repeated).
    CFileSet pdfs;
    std::error_code ec;
    for (fs::recursive_directory_iterator it("/usr/share/doc", fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
        if (!ec && it->is_regular_file(ec) && it->path().extension() == ".pdf") {
            pdfs.arrPaths.push_back(it->path().string());
            pdfs.nBytes += static_cast<int64_t>(it->file_size(ec));
        }
    }
    if (!pdfs.arrPaths.empty()) {
        int nRepeat = 0;
        const CExtractTiming x = TimeExtraction(1000, pdfs, nRepeat);
        PrintRow("pdf (real)", 1000, pdfs, nRepeat, x, 0, -1);
        for (const auto& s : pdfs.arrPaths) {
            std::printf("  real pdf: %s (%.2f MB)\n", s.c_str(), static_cast<double>(fs::file_size(s, ec)) / 1048576.0);
        }
    } else {
        std::printf("pdf (real): no PDF files under /usr/share/doc\n");
    }
    std::printf("ext: ZuExtract's loader on one thread (file read included), rnds rounds over the files for a second "
                "or more; pass: a full index pass of that "
                "format's folder alone into a fresh index (%d threads, 0 = one per core), checkpoint included; "
                "MB = bytes of the files on disk; text MB = text the loader returned\n",
                nThreads);
    if (!bKeep) {
        fs::remove_all(sHome, ec);
    }
    return bAllOk ? 0 : 1;
}
