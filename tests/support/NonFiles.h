// Test support: the paths that a reader of user files meets and must not hang on or read as a file, and a
// deadline to hold each reader to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zu::test {

struct NonFile
{
    std::string sWhat; // the row's name, for the failure message
    std::string sPath;
};

// Makes them in sFolder (created when missing; empty when the FIFO cannot be made): a FIFO that no one writes (a
// blocking open waits for ever), a folder, a device that never ends (/dev/zero), a file that no one may read (left out
// when the test runs as root, who reads it anyway: the row's name says so), and the path of a file that vanished
// between its listing and the read.
std::vector<NonFile> MakeNonFiles(const std::string& sFolder);

// Runs fn on a thread of its own and tells whether it returned within nDeadlineMs. A reader still blocked
// then on a FIFO of arrFiles is released (its write end opened and closed) so that the test can end; one
// that still does not return is left running.
bool ReturnsWithin(int64_t nDeadlineMs, const std::vector<NonFile>& arrFiles, std::function<void()> fn);

// A reader of user files for the table: true when it refused the path, with its message.
struct NonFileReader
{
    const char* pszName;
    std::function<bool(const std::string& sPath, std::string& sMessage)> fnRefuses;
};

// The table: every reader over every path of MakeNonFiles (sFolder) returns within nDeadlineMs and refuses
// it (GoogleTest failures name the reader and the path).
void ExpectEveryReaderRefuses(const std::vector<NonFileReader>& arrReaders, const std::string& sFolder,
                              int64_t nDeadlineMs);

} // namespace zu::test
