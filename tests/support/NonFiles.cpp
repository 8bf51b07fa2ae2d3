// The paths that are not readable regular files, and the deadline runner.
#include "support/NonFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zu::test {

// Builds paths that a file reader should refuse, and runs each reader over them against a
// deadline. MakeNonFiles creates the rows, ReturnsWithin runs one read on a separate thread and
// frees it if it hangs on a FIFO, and ExpectEveryReaderRefuses joins the two into a table of
// checks.
std::vector<NonFile> MakeNonFiles(const std::string& sFolderIn)
{
    const std::string sFolder = sFolderIn.empty() || sFolderIn.back() == '/' ? sFolderIn : sFolderIn + "/";
    std::vector<NonFile> arr;
    std::filesystem::create_directories(sFolder);
    const std::string sFifo = sFolder + "fifo.txt";
    if (::mkfifo(sFifo.c_str(), 0600) != 0) {
        return {}; // the caller's table then fails: it holds no rows
    }
    arr.push_back({"a FIFO without a writer", sFifo});
    std::filesystem::create_directories(sFolder + "folder.txt");
    arr.push_back({"a folder", sFolder + "folder.txt"});
    arr.push_back({"a device (/dev/zero)", "/dev/zero"});
    const std::string sLocked = sFolder + "locked.txt";
    std::ofstream(sLocked) << "secret words";
    ::chmod(sLocked.c_str(), 0);
    // Root can read the file in spite of mode 0, so the row would fail there for no fault of the
    // reader.
    if (::geteuid() != 0) {
        arr.push_back({"a file no one may read", sLocked});
    }
    const std::string sGone = sFolder + "gone.txt";
    std::ofstream(sGone) << "listed, then removed";
    std::filesystem::remove(sGone);
    arr.push_back({"a file that vanished since it was listed", sGone});
    return arr;
}

bool ReturnsWithin(int64_t nDeadlineMs, const std::vector<NonFile>& arrFiles, std::function<void()> fn)
{
    // Shared with the worker, which may be detached and set the promise after this function has
    // returned.
    auto pDone = std::make_shared<std::promise<void>>();
    std::future<void> done = pDone->get_future();
    std::thread worker([pDone, fn = std::move(fn)] {
        fn();
        pDone->set_value();
    });
    // Fixed before the release below, so a reader that returns only because it was freed still
    // counts as late.
    const bool bInTime = done.wait_for(std::chrono::milliseconds(nDeadlineMs)) == std::future_status::ready;
    // Up to 50 rounds of 100 ms, about five seconds, and skipped when the reader was in time.
    for (int nTry = 0;
         !bInTime && nTry < 50 && done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++nTry) {
        for (const NonFile& f : arrFiles) {
            struct stat st
            {
            };
            if (::stat(f.sPath.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
                // Without blocking, a write open of a FIFO succeeds only when a reader is there.
                // It wakes a reader stuck in open, and the close then gives it end of file.
                const int fd = ::open(f.sPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        }
    }
    if (done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
        worker.join();
    } else {
        worker.detach();
    }
    return bInTime;
}

void ExpectEveryReaderRefuses(const std::vector<NonFileReader>& arrReaders, const std::string& sFolder,
                              int64_t nDeadlineMs)
{
    const auto arrFiles = MakeNonFiles(sFolder);
    // Five rows normally, four as root; an empty table from a failed mkfifo stops here instead of
    // passing with nothing checked.
    ASSERT_GE(arrFiles.size(), 4u);
    for (const NonFileReader& reader : arrReaders) {
        for (const auto& f : arrFiles) {
            SCOPED_TRACE(std::string(reader.pszName) + " over " + f.sWhat);
            bool bRefused = false;
            std::string sMessage;
            ASSERT_TRUE(ReturnsWithin(nDeadlineMs, arrFiles, [&] { bRefused = reader.fnRefuses(f.sPath, sMessage); }))
                << "still reading after " << nDeadlineMs << " ms";
            EXPECT_TRUE(bRefused) << sMessage;
        }
    }
}

} // namespace zu::test
