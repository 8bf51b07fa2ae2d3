// viewer_bench: how fast the file viewer shows a file. It writes two text files made of installed
// documentation (the copyright and text files under /usr/share/doc and /usr/share/common-licenses), then
// times, offscreen, the road from a result selection to the painted, marked text:
//   1. a 1 MB file holding 2,000 occurrences of three search terms (ShowFile with the terms set, then a
//      synchronous paint of the text);
//   2. a 20 MB file loaded whole (under the first-load cap, so the first load is the entire file);
//   3. a 5 MB file that is one line (a minified script or a generated search index), with 2,000 matches.
// The file is read on the viewer's loading thread; the time runs until its marked text is painted. Beside
// it the longest the window thread was kept from its events (one pass of the event loop) is printed.
// Each is run several times; the median and the slowest run are printed with the machine load.
//
//   viewer_bench [--runs N]
#include "BenchUsage.h"

#include "app/CAppSettings.h"
#include "viewer/ui/CFileViewer.h"
#include "viewer/ui/CMarkupEdit.h"

#include <fmt/format.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Real text: documentation files of the machine, concatenated until nBytes.
std::string RealText(std::size_t nBytes, int& nFiles)
{
    std::string s;
    nFiles = 0;
    for (const char* pszRoot : {"/usr/share/common-licenses", "/usr/share/doc"}) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(pszRoot, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator() && s.size() < nBytes; it.increment(ec)) {
            if (ec || !it->is_regular_file(ec)) {
                continue;
            }
            const std::string sName = it->path().filename().string();
            if (sName != "copyright" && it->path().extension() != ".txt" && it->path().parent_path() != pszRoot) {
                continue;
            }
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            std::string t = ss.str();
            if (t.find('\0') != std::string::npos) {
                continue;
            }
            s += t;
            ++nFiles;
        }
    }
    while (!s.empty() && s.size() < nBytes) {
        s += s.substr(0, std::min(s.size(), nBytes - s.size()));
    }
    s.resize(std::min(s.size(), nBytes));
    return s;
}

// Puts nMatches occurrences of the terms, in turn, at even distances, each at a line start.
void Sprinkle(std::string& s, const std::vector<std::string>& arrTerms, int nMatches)
{
    const std::size_t nStep = s.size() / static_cast<std::size_t>(nMatches + 1);
    for (int i = nMatches; i >= 1; --i) {
        std::size_t p = nStep * static_cast<std::size_t>(i);
        p = s.rfind('\n', p);
        p = p == std::string::npos ? 0 : p + 1;
        s.insert(p, arrTerms[static_cast<std::size_t>(i) % arrTerms.size()] + " ");
    }
}

double Ms(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string s;
    std::getline(in, s);
    return s;
}

struct Figures
{
    double dMedian = 0;
    double dMax = 0;
    double dStallMax = 0; // the longest the window thread was kept from its events
    int nMatches = 0;
    int nLines = 0;
};

Figures Run(CFileViewer& viewer, const std::string& sFolder, const std::string& sName, int nRuns)
{
    std::vector<double> arrMs;
    Figures f;
    for (int r = 0; r < nRuns; ++r) {
        viewer.Clear(true);
        QApplication::processEvents();
        const auto t0 = std::chrono::steady_clock::now();
        viewer.ShowFile(r, sFolder, sName, 0, -1, false);
        f.dStallMax = std::max(f.dStallMax, Ms(t0));
        // The event loop sleeps until the load posts its result, as the window's own loop does; a 2 ms
        // timer's late ticks tell how long the window thread was kept from its events.
        auto tTick = std::chrono::steady_clock::now();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            f.dStallMax = std::max(f.dStallMax, Ms(tTick));
            tTick = std::chrono::steady_clock::now();
        });
        probe.start(2);
        while (viewer.Loading() && Ms(t0) < 120000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        f.dStallMax = std::max(f.dStallMax, Ms(tTick));
        probe.stop();
        const auto tPaint = std::chrono::steady_clock::now();
        viewer.Edit()->viewport()->repaint();
        f.dStallMax = std::max(f.dStallMax, Ms(tPaint));
        arrMs.push_back(Ms(t0));
        f.nMatches = viewer.Edit()->MatchCount();
        f.nLines = viewer.Edit()->LineCount();
        QApplication::processEvents();
    }
    std::sort(arrMs.begin(), arrMs.end());
    f.dMedian = arrMs[arrMs.size() / 2];
    f.dMax = arrMs.back();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "viewer_bench [--runs N]";
    if (zu::bench::WantsHelp(argc, argv, kUsage)) {
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int nRuns = 7;
    for (int i = 1; i < argc; ++i) {
        long long n = 0;
        if (std::string(argv[i]) != "--runs") {
            return zu::bench::BadArgs(kUsage, std::string("unknown argument ") + argv[i]);
        }
        if (!zu::bench::IntArg(argc, argv, i, 1, 1000000, n)) {
            return zu::bench::BadArgs(kUsage, "--runs needs a number of at least 1");
        }
        nRuns = static_cast<int>(n);
    }
    const fs::path home = fs::temp_directory_path() / fmt::format("zu-viewer-bench-{}", getpid());
    fs::create_directories(home);
    setenv("ZUFINDER_HOME", home.c_str(), 1);
    QApplication app(argc, argv);

    const std::vector<std::string> arrTerms = {"zuvwalpha", "zuvwbeta", "zuvwgamma"};
    int nFiles1 = 0;
    std::string s1 = RealText(1024 * 1024, nFiles1);
    Sprinkle(s1, arrTerms, 2000);
    std::ofstream(home / "one_mb.txt", std::ios::binary) << s1;
    int nFiles20 = 0;
    std::string s20 = RealText(20u * 1024 * 1024, nFiles20);
    Sprinkle(s20, arrTerms, 2000);
    std::ofstream(home / "twenty_mb.txt", std::ios::binary) << s20;
    // One line: the documentation text with its line ends as blanks.
    std::string sOne = RealText(5u * 1024 * 1024, nFiles20);
    std::replace(sOne.begin(), sOne.end(), '\n', ' ');
    std::replace(sOne.begin(), sOne.end(), '\r', ' ');
    {
        const std::size_t nStep = sOne.size() / 2001;
        for (int i = 2000; i >= 1; --i) {
            sOne.insert(nStep * static_cast<std::size_t>(i),
                        arrTerms[static_cast<std::size_t>(i) % arrTerms.size()] + " ");
        }
    }
    std::ofstream(home / "one_line.js", std::ios::binary) << sOne;

    CAppSettings settings;
    settings.m_bFVShowStatusBar = true;
    CFileViewer viewer;
    viewer.m_pSettings = &settings;
    viewer.resize(1000, 700);
    viewer.Bind();
    viewer.ApplyTheme();
    viewer.show();
    viewer.SetSearchTerms(arrTerms);
    QApplication::processEvents();

    const std::string sFolder = home.string() + "/";
    fmt::print("load before: {}\n", Load());
    const Figures f1 = Run(viewer, sFolder, "one_mb.txt", nRuns);
    fmt::print(
        "1 MB text ({} bytes from {} documentation files, {} lines, {} matches of 3 terms): selection to "
        "painted marked text median {:.1f} ms, slowest {:.1f} ms over {} runs; window thread longest {:.1f} ms\n",
        s1.size(), nFiles1, f1.nLines, f1.nMatches, f1.dMedian, f1.dMax, nRuns, f1.dStallMax);
    const Figures f20 = Run(viewer, sFolder, "twenty_mb.txt", std::max(3, nRuns / 2));
    fmt::print("20 MB text ({} bytes, {} lines, {} matches), loaded whole: median "
               "{:.0f} ms, slowest {:.0f} ms over {} runs (load state {}); window thread longest {:.0f} ms\n",
               s20.size(), f20.nLines, f20.nMatches, f20.dMedian, f20.dMax, std::max(3, nRuns / 2), viewer.LoadState(),
               f20.dStallMax);
    const Figures fOne = Run(viewer, sFolder, "one_line.js", std::max(3, nRuns / 2));
    fmt::print("5 MB text in one line ({} bytes, {} matches): selection to painted marked text median {:.0f} ms, "
               "slowest {:.0f} ms over {} runs; window thread longest {:.0f} ms\n",
               sOne.size(), fOne.nMatches, fOne.dMedian, fOne.dMax, std::max(3, nRuns / 2), fOne.dStallMax);
    fmt::print("load after: {}\n", Load());
    viewer.Clear(true);
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
