// Child processes for the platform tests. A child is this test binary started again with
// --gtest_filter=PlatformChild.Act, ZU_TEST_CHILD=1 (so it keeps the parent's ZUFINDER_HOME) and
// ZU_CHILD_ACTION naming what it does (PlatformChild.cpp). A child gives its results through files in the
// home folder, written whole (temporary file and rename), and never runs longer than a minute.
#pragma once

#include "platform/CSpawn.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zu::test {

// The children of one test; the destructor kills and reaps every child still running.
class CChildren
{
public:
    CChildren() = default;
    ~CChildren();
    CChildren(const CChildren&) = delete;
    CChildren& operator=(const CChildren&) = delete;

    // Starts a child doing sAction with the extra environment arrEnv and arguments arrArgs (after the
    // gtest flags). Its output goes to "<home>/child-<n>.log". Returns the child (check Pid() != 0).
    CSpawn& Start(const std::string& sAction, const std::vector<std::pair<std::string, std::string>>& arrEnv = {},
                  const std::vector<std::string>& arrArgs = {});

private:
    std::vector<std::unique_ptr<CSpawn>> m_arrChildren;
};

// Checks fnDone every few milliseconds until it is true (true) or nTimeoutMs pass (false).
bool WaitUntil(const std::function<bool()>& fnDone, int64_t nTimeoutMs = 20000);
// Waits until sPath exists; gives up early (false) when child ends without having written it.
bool WaitForFile(const std::string& sPath, CSpawn& child, int64_t nTimeoutMs = 20000);
// Writes sText to sPath whole: a reader sees the old file or the new one, never a part.
void WriteWhole(const std::string& sPath, const std::string& sText);
// "<ZUFINDER_HOME>/<sName>"
std::string HomeFile(const std::string& sName);

} // namespace zu::test
