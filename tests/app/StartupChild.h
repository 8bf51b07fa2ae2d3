// Test support for start-up: stand-ins for the roles and services that later parts register (each writes
// one line to "<ZUFINDER_HOME>/roles.txt", so a test sees which role ran with which values), a fully
// installed index in the test's data folder, and the test binary started again as a second process
// running the application object with given arguments.
#pragma once

#include "platform/CSpawn.h"

#include <string>
#include <vector>

namespace zu::test {

// Registers a stand-in for every run-mode role and every service (replacing what was registered).
void RegisterStandInRoles();
// The lines the stand-ins wrote since the last ClearRoleLog.
std::string RoleLog();
void ClearRoleLog();

// Makes "ZuSl.db" in the data folder as an install leaves it: the full schema with its deferred keys,
// a completed first index, the install done. bInterrupted also marks an interrupted index pass.
bool MakeInstalledIndex(bool bInterrupted = false);

// The data folder's log file ("Zu-Finder.log"), as text.
std::string LogText();

// Starts this test binary as a second process that runs a CZubrick2App with arrArgs (stand-in roles
// registered when bRoles) and ends with its exit code; its stdout and stderr go to the file sOutput.
bool StartAppChild(CSpawn& spawn, const std::vector<std::string>& arrArgs, bool bRoles, const std::string& sOutput);
// Starts this test binary as a second process running the test sTest (its name for --gtest_filter),
// with the environment variable ZU_CHILD_KIND set, so that the test knows it is the child.
bool StartTestChild(CSpawn& spawn, const std::string& sTest, const std::string& sOutput);

// A file in the test's ZUFINDER_HOME.
std::string HomeFile(const std::string& sName);

} // namespace zu::test
