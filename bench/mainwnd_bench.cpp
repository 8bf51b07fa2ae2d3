// mainwnd_bench: the main window offscreen on a real index: from the Enter key in the search field to
// the listed, selected results (the window's part measured apart from the engine's own time), from there
// to the selected file shown in the viewer, the longest the window thread was kept from its events
// during a search and its file (a timer's late ticks), and from the window's creation to its first paint.
// Prints median and p95 over the searches (the file shown also by file), with the machine load.
//
//   mainwnd_bench --home DIR [--repeat N] [--word W ...]
//
// --home: the ZUFINDER_HOME whose index is searched (build one with
//   index_bench --home DIR --keep /usr/share/doc /usr/include /usr/share/man).
// --repeat: searches per word (default 50, over the words given; default words of the documentation).
#include "BenchUsage.h"

#include "app/CAppSettings.h"
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MRegComboStack.h"
#include "kit/MStatic.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CDlgMain.h"
#include "mainwnd/ui/IFileViewerPane.h"
#include "platform/ZuPaths.h"
#include "query/CQueryEngine.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double Percentile(std::vector<double> arr, double dP)
{
    if (arr.empty()) {
        return 0;
    }
    std::sort(arr.begin(), arr.end());
    const std::size_t n = static_cast<std::size_t>(dP * static_cast<double>(arr.size() - 1) + 0.5);
    return arr[std::min(n, arr.size() - 1)];
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string s;
    std::getline(in, s);
    return s;
}

// The longest gap between the ticks of a 2 ms timer: how long the window thread was kept busy.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const Clock::time_point t = Clock::now();
            dMaxGapMs = std::max(dMaxGapMs, std::chrono::duration<double, std::milli>(t - m_tLast).count());
            m_tLast = t;
        });
    }
    void Start()
    {
        dMaxGapMs = 0;
        m_tLast = Clock::now();
        m_timer.start(2);
    }
    void Stop() { m_timer.stop(); }
    double dMaxGapMs = 0;

private:
    QTimer m_timer;
    Clock::time_point m_tLast;
};

// Notes the first paint of a widget.
class PaintProbe : public QObject
{
public:
    bool bPainted = false;
    Clock::time_point tPaint;

protected:
    bool eventFilter(QObject* pObj, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint && !bPainted) {
            bPainted = true;
            tPaint = Clock::now();
        }
        return QObject::eventFilter(pObj, pEvent);
    }
};

// The name of the selected row: the file the viewer shows.
std::string ShownName(CDlgMain& dlg)
{
    const int nRow = dlg.ResultsList()->GetFirstSelected();
    return nRow < 0 ? std::string("none") : dlg.ResultsList()->GetItemText(nRow, 0);
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "mainwnd_bench --home DIR [--repeat N] [--word W ...]";
    if (zu::bench::WantsHelp(argc, argv, kUsage)) {
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::string sHome;
    int nRepeat = 50;
    std::vector<std::string> arrWords;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--home" && i + 1 < argc) {
            sHome = argv[++i];
        } else if (s == "--repeat" && i + 1 < argc) {
            nRepeat = std::max(1, static_cast<int>(zu::bench::NumberOrExit(argv[++i], kUsage, s)));
        } else if (s == "--word" && i + 1 < argc) {
            arrWords.push_back(argv[++i]);
        } else {
            return zu::bench::BadArgs(kUsage, "unknown argument or missing value: " + s);
        }
    }
    if (sHome.empty()) {
        return zu::bench::BadArgs(kUsage, "--home is needed");
    }
    if (arrWords.empty()) {
        arrWords = {"license", "copyright", "version", "function", "include",
                    "return",  "option",    "debian",  "example",  "default"};
    }
    setenv("ZUFINDER_HOME", sHome.c_str(), 1);
    CIndexSchema::Register();
    MLiteDb db;
    db.PreOpen(zu::DataFolder(), false, "zu-finder");
    if (!db.Open(false)) {
        std::fprintf(stderr, "no index in %s\n", sHome.c_str());
        return 1;
    }
    CAppSettings settings;
    settings.m_sDBPath = zu::DataFolder();
    settings.m_bAutoSearch = false;
    settings.m_nMode = 2;
    settings.m_nIndexedCountNow = static_cast<int>(db.QueryRowCt("Uri"));
    CQueryEngine engine;
    engine.Init(&db, &settings);
    std::printf("index: %d files in %s\n", settings.m_nIndexedCountNow, sHome.c_str());
    std::printf("load before: %s\n", Load().c_str());

    // Window open to first paint.
    PaintProbe probe;
    const Clock::time_point tOpen = Clock::now();
    CDlgMain dlg;
    dlg.m_pSettings = &settings;
    dlg.m_pLogMgr = &settings;
    dlg.m_pDb = &db;
    dlg.m_pQueryEngine = &engine;
    dlg.installEventFilter(&probe);
    dlg.Create();
    dlg.resize(1280, 800);
    dlg.show();
    QDeadlineTimer paintDeadline(10000);
    while (!probe.bPainted && !paintDeadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::printf("window open to first paint: %.1f ms\n", Ms(tOpen, probe.tPaint));

    std::vector<double> arrTotal, arrEngine, arrWindow, arrViewer, arrStall;
    std::map<std::string, std::vector<double>> mapViewerByFile; // the shown file -> its "then the file" times
    StallProbe stall;
    MRegComboStack* pText = dlg.Filters()->TextCombo();
    // Warm-up: one search per word (the engine's caches, the first statement of each shape).
    for (int nRun = -static_cast<int>(arrWords.size()); nRun < nRepeat; ++nRun) {
        const std::string& sWord =
            arrWords[static_cast<std::size_t>((nRun + 1000 * arrWords.size()) % arrWords.size())];
        pText->SetText(sWord);
        pText->setFocus();
        // The typed word is on screen before Enter, as when a user types it.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        const Clock::time_point t0 = Clock::now();
        stall.Start();
        QTest::keyClick(pText->lineEdit(), Qt::Key_Return);
        QDeadlineTimer deadline(30000);
        for (int i = 0; i < 2; ++i) {
            QApplication::processEvents();
        }
        while ((dlg.IsSearchRunning() || dlg.IsTimerSet(zu::mainwnd::kTimerSearch) ||
                dlg.StatusLabel()->GetText() == "Please Wait...") &&
               !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        // The rows are on screen once the list has painted them.
        dlg.ResultsList()->viewport()->repaint();
        const Clock::time_point t1 = Clock::now();
        // The selected file follows the painted list; it is shown once the viewer has it.
        QApplication::processEvents();
        while (dlg.Viewer()->IsLoading() && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QApplication::processEvents();
        const Clock::time_point t2 = Clock::now();
        stall.Stop();
        if (nRun < 0) {
            continue;
        }
        arrViewer.push_back(Ms(t1, t2));
        mapViewerByFile[ShownName(dlg)].push_back(Ms(t1, t2));
        arrStall.push_back(stall.dMaxGapMs);
        const double dTotal = Ms(t0, t1);
        const double dEngine = engine.Timing().dTotalMsec;
        arrTotal.push_back(dTotal);
        arrEngine.push_back(dEngine);
        arrWindow.push_back(std::max(0.0, dTotal - dEngine));
        if (nRun < static_cast<int>(arrWords.size())) {
            std::printf("  %-10s %5d rows  total %7.1f ms  engine %7.1f ms  then the file %7.1f ms  longest stall "
                        "%6.1f ms  (%s)\n",
                        sWord.c_str(), dlg.ResultsList()->GetItemCount(), dTotal, dEngine, Ms(t1, t2), stall.dMaxGapMs,
                        ShownName(dlg).c_str());
        }
    }
    std::printf("keystroke to listed results over %zu searches: median %.1f ms, p95 %.1f ms\n", arrTotal.size(),
                Percentile(arrTotal, 0.5), Percentile(arrTotal, 0.95));
    std::printf("  engine's own time:                 median %.1f ms, p95 %.1f ms\n", Percentile(arrEngine, 0.5),
                Percentile(arrEngine, 0.95));
    std::printf("  beyond the engine (the window):    median %.1f ms, p95 %.1f ms\n", Percentile(arrWindow, 0.5),
                Percentile(arrWindow, 0.95));
    std::printf("listed results to the file shown:   median %.1f ms, p95 %.1f ms\n", Percentile(arrViewer, 0.5),
                Percentile(arrViewer, 0.95));
    for (const auto& [sName, arr] : mapViewerByFile) {
        std::printf("  %-40s %3zu times: median %.1f ms, p95 %.1f ms\n", sName.c_str(), arr.size(),
                    Percentile(arr, 0.5), Percentile(arr, 0.95));
    }
    std::printf("longest window-thread stall per search (search and file): median %.1f ms, p95 %.1f ms, max %.1f ms\n",
                Percentile(arrStall, 0.5), Percentile(arrStall, 0.95), Percentile(arrStall, 1.0));
    std::printf("load after: %s\n", Load().c_str());
    dlg.DestroyWindow();
    engine.ReleaseLastStmt();
    db.Close();
    return 0;
}
