// The explore listing without a window: the name, path and extension filters and drill mode on a small
// tree, symbolic-link loops, the row limit, the time conversion it shares with the result list, and the
// worker's hand-over (streamed rows, a replaced listing hands over nothing more); the folder watch.
#include "mainwnd/CExploreLister.h"
#include "mainwnd/CFolderMonitor.h"

#include "base/index/MFileFind.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"
#include "query/CResultRows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string MakeTree(const std::string& sRoot, const std::vector<std::string>& arrFiles)
{
    for (const std::string& s : arrFiles) {
        const fs::path p = fs::path(sRoot) / s;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << s;
    }
    return sRoot.back() == '/' ? sRoot : sRoot + "/";
}

// The listed rows as paths relative to sRoot.
std::set<std::string> ListRel(const std::string& sRoot, const CExploreLister::Request& req,
                              CExploreLister::Summary* pSummary = nullptr)
{
    std::set<std::string> set;
    std::atomic<bool> bCancel{false};
    const auto summary = CExploreLister::List(
        req,
        [&](CExploreRow&& row) {
            set.insert(row.sFolder.substr(sRoot.size()) + row.sName);
            return true;
        },
        bCancel);
    if (pSummary) {
        *pSummary = summary;
    }
    return set;
}

} // namespace

TEST(ExploreLister, FiltersAndDrillDownTable)
{
    const std::string sRoot =
        MakeTree(zu::DataFolder() + "tree", {"report.PDF", "pdfs.txt", "notes.md", "a[1].txt", "sub/deep.pdf",
                                             "sub/inner/x.PDF", "sub/inner/readme.txt", "other/pdf-guide.md"});
    struct Case
    {
        const char* pszName;
        const char* pszPath;
        const char* pszExt;
        bool bDrill;
        std::set<std::string> expected;
    };
    const Case arr[] = {
        {"", "", "", false, {"report.PDF", "pdfs.txt", "notes.md", "a[1].txt"}},
        // Without a wildcard the text matches anywhere in the name, in any case.
        {"pdf", "", "", false, {"report.PDF", "pdfs.txt"}},
        // Outer stars go; what is left without a wildcard is still "anywhere".
        {"*pdf*", "", "", false, {"report.PDF", "pdfs.txt"}},
        // With an inner wildcard the whole name must match "*" + text + "*".
        {"r*t.", "", "", false, {"report.PDF"}},
        {"?otes", "", "", false, {"notes.md"}},
        // A bracket is an ordinary character.
        {"a[1]", "", "", false, {"a[1].txt"}},
        {"", "", "PDF", false, {"report.PDF"}},
        {"", "", ".txt", false, {"pdfs.txt", "a[1].txt"}},
        {"",
         "",
         "",
         true,
         {"report.PDF", "pdfs.txt", "notes.md", "a[1].txt", "sub/deep.pdf", "sub/inner/x.PDF", "sub/inner/readme.txt",
          "other/pdf-guide.md"}},
        {"", "", "pdf", true, {"report.PDF", "sub/deep.pdf", "sub/inner/x.PDF"}},
        // The path filter looks at the folder, not the name.
        {"", "inner", "", true, {"sub/inner/x.PDF", "sub/inner/readme.txt"}},
        {"pdf", "sub", "", true, {"sub/deep.pdf", "sub/inner/x.PDF"}},
        {"nothing-like-this", "", "", true, {}},
    };
    for (const Case& c : arr) {
        CExploreLister::Request req;
        req.sFolder = sRoot;
        req.bDrill = c.bDrill;
        req.sExt = c.pszExt;
        req.fileFilter.Set(c.pszName);
        req.pathFilter.Set(c.pszPath);
        CExploreLister::Summary summary;
        EXPECT_EQ(ListRel(sRoot, req, &summary), c.expected)
            << "name '" << c.pszName << "' path '" << c.pszPath << "' ext '" << c.pszExt << "' drill " << c.bDrill;
        EXPECT_EQ(summary.nRows, static_cast<int64_t>(c.expected.size()));
    }
}

TEST(ExploreLister, ExtensionCountsAndRowLimit)
{
    const std::string sRoot = MakeTree(zu::DataFolder() + "tree", {"a.txt", "b.TXT", "c.md", "d", "e.txt"});
    CExploreLister::Request req;
    req.sFolder = sRoot;
    CExploreLister::Summary summary;
    ListRel(sRoot, req, &summary);
    EXPECT_EQ(summary.mapExtCounts, (std::map<std::string, int>{{".txt", 3}, {".md", 1}, {"", 1}}));
    EXPECT_FALSE(summary.bLimited);

    req.nMaxRows = 3;
    EXPECT_EQ(ListRel(sRoot, req, &summary).size(), 3u);
    EXPECT_TRUE(summary.bLimited);

    req.sFolder = sRoot + "missing/";
    EXPECT_TRUE(ListRel(sRoot, req, &summary).empty());
    EXPECT_FALSE(summary.bReadable);
}

TEST(ExploreLister, SymbolicLinkLoopsEndAndEachFolderIsListedOnce)
{
    const std::string sRoot = MakeTree(zu::DataFolder() + "loop", {"top.txt", "a/one.txt", "a/b/two.txt"});
    fs::create_directory_symlink("..", sRoot + "a/b/up");       // back to a/
    fs::create_directory_symlink(sRoot, sRoot + "a/b/root");    // back to the top
    fs::create_directory_symlink(".", sRoot + "a/self");        // itself
    fs::create_directory_symlink(sRoot + "a/b", sRoot + "bee"); // a second way into a/b
    fs::create_symlink(sRoot + "gone", sRoot + "dangling");     // a link to nothing is a file row
    CExploreLister::Request req;
    req.sFolder = sRoot;
    req.bDrill = true;
    CExploreLister::Summary summary;
    const auto set = ListRel(sRoot, req, &summary);
    // a/b is reached through "a" or through "bee", whichever the folder order gives first: once either way.
    std::set<std::string> setNames;
    for (const std::string& s : set) {
        setNames.insert(fs::path(s).filename().string());
    }
    EXPECT_EQ(setNames, (std::set<std::string>{"top.txt", "one.txt", "two.txt", "dangling"}));
    EXPECT_EQ(set.size(), 4u);
    EXPECT_LT(summary.nEntries, 40);
}

TEST(ExploreLister, TimesUseTheIndexConversion)
{
    const std::string sRoot = MakeTree(zu::DataFolder() + "times", {"f.txt"});
    const std::time_t tSet = 1700000000; // 2023-11-14 22:13:20 UTC
    struct timespec arrTimes[2] = {{tSet, 0}, {tSet, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (sRoot + "f.txt").c_str(), arrTimes, 0), 0);
    CExploreLister::Request req;
    req.sFolder = sRoot;
    std::vector<CExploreRow> arr;
    std::atomic<bool> bCancel{false};
    CExploreLister::List(
        req,
        [&](CExploreRow&& r) {
            arr.push_back(std::move(r));
            return true;
        },
        bCancel);
    ASSERT_EQ(arr.size(), 1u);
    // The value the crawler stores for this file, and one local-time text for both lists.
    EXPECT_EQ(arr[0].nModN, MFileFind::FileTimeFromUnix(tSet, 500000000));
    EXPECT_EQ(CResultRows::FormatFileTime(arr[0].nModN), zu::LocalTimeText("%Y-%m-%d %H:%M", tSet));
    EXPECT_EQ(arr[0].nSize, 5);
}

namespace {

// Collects what a lister hands over, waiting (bounded) for its notifications.
struct Collector
{
    CExploreLister lister;
    std::mutex mx;
    std::condition_variable cv;
    int nReady = 0;
    Collector()
    {
        lister.fnRowsReady = [this] {
            std::lock_guard<std::mutex> lock(mx);
            ++nReady;
            cv.notify_all();
        };
    }
    // Takes rows until the listing has ended (at most 10 s).
    bool Drain(std::vector<CExploreRow>& arr, CExploreLister::Summary& summary)
    {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < tEnd) {
            if (lister.TakeRows(arr, summary)) {
                return true;
            }
            std::unique_lock<std::mutex> lock(mx);
            cv.wait_for(lock, std::chrono::milliseconds(50));
        }
        return false;
    }
};

} // namespace

TEST(ExploreLister, WorkerHandsOverEveryRowAndAReplacedListingNothingMore)
{
    std::vector<std::string> arrFiles;
    for (int i = 0; i < 300; ++i) {
        arrFiles.push_back("big/f" + std::to_string(i) + ".txt");
    }
    arrFiles.push_back("small/only.md");
    const std::string sRoot = MakeTree(zu::DataFolder() + "w", arrFiles);
    Collector c;
    CExploreLister::Request req;
    req.sFolder = sRoot + "big/";
    c.lister.Start(req);
    req.sFolder = sRoot + "small/";
    c.lister.Start(req); // replaces the first at once
    std::vector<CExploreRow> arr;
    CExploreLister::Summary summary;
    ASSERT_TRUE(c.Drain(arr, summary));
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_EQ(arr[0].sName, "only.md");

    arr.clear();
    req.sFolder = sRoot + "big/";
    c.lister.Start(req);
    ASSERT_TRUE(c.Drain(arr, summary));
    EXPECT_EQ(arr.size(), 300u);
    EXPECT_EQ(summary.nRows, 300);
    EXPECT_FALSE(c.lister.IsRunning());

    // After a cancel nothing is handed over.
    c.lister.Start(req);
    c.lister.Cancel();
    arr.clear();
    EXPECT_FALSE(c.lister.TakeRows(arr, summary));
    EXPECT_TRUE(arr.empty());
}

namespace {

struct Changes
{
    std::mutex mx;
    std::condition_variable cv;
    int n = 0;
    void Hit()
    {
        std::lock_guard<std::mutex> lock(mx);
        ++n;
        cv.notify_all();
    }
    bool WaitFor(int nAtLeast)
    {
        std::unique_lock<std::mutex> lock(mx);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return n >= nAtLeast; });
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(mx);
        return n;
    }
};

} // namespace

TEST(FolderMonitor, ReportsFileNamesInTheFolderOnlyAndEndsWithIt)
{
    const std::string sRoot = MakeTree(zu::DataFolder() + "mon", {"old.txt"});
    Changes changes;
    CFolderMonitor mon;
    mon.fnChanged = [&] { changes.Hit(); };
    ASSERT_TRUE(mon.Watch(sRoot.substr(0, sRoot.size() - 1)));
    EXPECT_EQ(mon.Folder(), sRoot);
    // Neither a write to a file, nor a new folder, nor a file inside that folder is a change here; the
    // inotify events come in order, so once the new file's change is in, nothing before it counted.
    std::ofstream(sRoot + "old.txt", std::ios::app) << "more";
    fs::create_directory(sRoot + "sub");
    std::ofstream(sRoot + "sub/inner.txt") << "x";
    std::ofstream(sRoot + "new.txt") << "x";
    ASSERT_TRUE(changes.WaitFor(1));
    EXPECT_EQ(changes.Count(), 1);

    fs::rename(sRoot + "new.txt", sRoot + "renamed.txt");
    ASSERT_TRUE(changes.WaitFor(2));

    // Watching another folder ends the first watch.
    const std::string sOther = MakeTree(zu::DataFolder() + "mon2", {"x.txt"});
    ASSERT_TRUE(mon.Watch(sOther));
    const int nBefore = changes.Count();
    std::ofstream(sRoot + "ignored.txt") << "x";
    std::ofstream(sOther + "seen.txt") << "x";
    ASSERT_TRUE(changes.WaitFor(nBefore + 1));
    EXPECT_EQ(mon.Folder(), sOther);

    // The folder goes away: one last change, and the watch has ended.
    const int nBeforeRemove = changes.Count();
    fs::remove_all(sOther);
    ASSERT_TRUE(changes.WaitFor(nBeforeRemove + 1));
    for (int i = 0; i < 200 && !mon.Folder().empty(); ++i) {
        std::unique_lock<std::mutex> lock(changes.mx);
        changes.cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    EXPECT_EQ(mon.Folder(), "");
    mon.Stop();
    EXPECT_FALSE(mon.Watch(zu::DataFolder() + "never-there/"));
}
