// textconv_bench: the line-frequency analysis of the file analyzer over many installed files (files/s,
// MB/s, distinct lines), the single-text report of the text tool over one large text, and the checksums
// (MB/s per algorithm) over the same files. A program, not a Google Benchmark.
//   textconv_bench [--files N] [folder ...]   (default: 20000 files from /usr/share/doc, /usr/include, /usr/share)
#include "BenchUsage.h"

#include "base/text/CTextConvert.h"
#include "base/util/CFileChecksum.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Elapsed wall time since t0 in fractional seconds; steady_clock never goes back, so a system
// clock change during a run cannot bend a figure.
double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "textconv_bench [--files N] [FOLDER ...]";
    if (zu::bench::WantsHelp(argc, argv, kUsage)) {
        return 0;
    }
    // Cap on the number of files over all folders together, not per folder.
    std::size_t nWant = 20000;
    std::vector<std::string> arrRoots;
    for (int i = 1; i < argc; ++i) {
        long long n = 0;
        if (std::strcmp(argv[i], "--files") == 0) {
            if (!zu::bench::IntArg(argc, argv, i, 1, 100000000, n)) {
                return zu::bench::BadArgs(kUsage, "--files needs a number of at least 1");
            }
            nWant = static_cast<std::size_t>(n);
        } else if (zu::bench::IsOption(argv[i])) {
            return zu::bench::BadArgs(kUsage, std::string("unknown option ") + argv[i]);
        } else {
            arrRoots.push_back(argv[i]);
        }
    }
    // The default folders are used only when none is named on the command line; one named folder
    // replaces all three.
    if (arrRoots.empty()) {
        arrRoots = {"/usr/share/doc", "/usr/include", "/usr/share"};
    }
    std::vector<std::string> arrFiles;
    uint64_t nBytes = 0;
    // Folders are walked in order and share the cap, so an early one can fill the list and leave
    // nothing for the later ones.
    for (const std::string& sRoot : arrRoots) {
        std::error_code ec;
        // With ec given, a missing folder or a failed step ends this folder's walk instead of
        // throwing, and the next folder starts with a fresh ec.
        for (fs::recursive_directory_iterator it(sRoot, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end && arrFiles.size() < nWant; it.increment(ec)) {
            std::error_code ecType;
            // is_regular_file follows links, so a link to a file would pass it; the second test
            // keeps links out.
            if (!it->is_regular_file(ecType) || it->is_symlink(ecType)) {
                continue;
            }
            // A file that cannot be sized sets ecType and is dropped before its size reaches
            // nBytes. A file of exactly 4194304 bytes is kept, one byte more is not.
            const uint64_t n = it->file_size(ecType);
            if (ecType || n == 0 || n > 4 * 1024 * 1024) {
                continue;
            }
            arrFiles.push_back(it->path().string());
            nBytes += n;
        }
    }
    // Sum of the sizes seen during the walk, in units of 1048576 bytes; the AnalyzeFiles and
    // checksum rates both divide it by their time.
    const double dMB = static_cast<double>(nBytes) / (1024.0 * 1024.0);
    std::printf("corpus: %zu files, %.1f MB\n", arrFiles.size(), dMB);

    CTextConvert conv;
    CTextConvert::Options opt;
    opt.nLineMode = CTextConvert::kLinesLf;
    opt.bMaskDigits = true;
    std::string sReport;
    auto t0 = std::chrono::steady_clock::now();
    const int nDistinct = conv.AnalyzeFiles(opt, arrFiles, sReport);
    double d = Seconds(t0);
    std::printf("AnalyzeFiles:     %.2f s, %.0f files/s, %.1f MB/s, %d distinct lines, report %.1f MB\n", d,
                arrFiles.size() / d, dMB / d, nDistinct, sReport.size() / (1024.0 * 1024.0));

    // One text of up to 50 MB: the text tool's "Lines.AnalyzeFrequency" and "Lines.SortAlphabetical".
    std::string sText;
    // The limit is tested after a whole file is appended, so the text can pass 50 MB by nearly one
    // file: 49 MB plus a 4 MB file gives 53. Nothing is put between files, so a last line without
    // a newline joins the next file's first line.
    for (const std::string& s : arrFiles) {
        std::ifstream in(s, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        sText += ss.str();
        if (sText.size() > 50u * 1024 * 1024) {
            break;
        }
    }
    const double dTextMB = sText.size() / (1024.0 * 1024.0);
    // Copied before the clock starts, so the copy is not part of the figure.
    std::string sCopy = sText;
    t0 = std::chrono::steady_clock::now();
    const int nLines = conv.AnalyzeFrequency(sCopy, {}, {}, {}, -1, {}, {}, 0, true);
    d = Seconds(t0);
    std::printf("AnalyzeFrequency: %.1f MB text in %.2f s, %.1f MB/s, %d distinct lines\n", dTextMB, d, dTextMB / d,
                nLines);
    // A fresh copy, so that sorting starts from the corpus order whatever the previous call did to
    // its text.
    sCopy = sText;
    t0 = std::chrono::steady_clock::now();
    CTextConvert::SortLines(sCopy);
    d = Seconds(t0);
    std::printf("SortLines:        %.1f MB text in %.2f s, %.1f MB/s\n", dTextMB, d, dTextMB / d);

    // Each algorithm goes through the whole file list by path again, so its time includes opening
    // and reading the files, not hashing alone.
    for (int nId : {CFileChecksum::kCrc32, CFileChecksum::kMd5, CFileChecksum::kSha1, CFileChecksum::kSha256,
                    CFileChecksum::kSha512, CFileChecksum::kGost}) {
        t0 = std::chrono::steady_clock::now();
        std::string sHex, sError;
        for (const std::string& s : arrFiles) {
            CFileChecksum::HashFile(nId, s, sHex, sError);
        }
        d = Seconds(t0);
        std::printf("%-9s over the corpus: %.2f s, %.1f MB/s\n", CFileChecksum::Name(nId).c_str(), d, dMB / d);
    }
    // No speed goal is checked here: slow figures still end with 0.
    return 0;
}
