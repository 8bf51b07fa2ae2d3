// Where the companion context server lives and how its processes are found: the program "ZuContext.Server"
// in the folder "ZuContext/" beside this executable, its shutdown port on the loopback address, and the
// process queries by executable path (through /proc, this user's processes only). The policy (when it is
// started, stopped or taken over) is the application object's; this is the operating-system side of it.
//
// Threading: the setters are for tests, before other threads read the values; the queries run on any
// thread.
#pragma once

#include <cstdint>
#include <string>

namespace zu {

inline constexpr const char* kContextServerExeName = "ZuContext.Server";
inline constexpr int kContextServerPort = 43210;

// The companion folder, ending with '/': the executable's folder + "ZuContext/", or, when the executable's
// path cannot be read, sAppPath + "ZuContext/".
std::string ContextServerDir(const std::string& sAppPath = "");
// The companion executable in that folder.
std::string ContextServerExe(const std::string& sAppPath = "");
// True when the companion executable is a regular file this user may run.
bool IsContextServerInstalled(const std::string& sAppPath = "");
// Tests point the companion folder somewhere else ("" restores the default).
void SetContextServerDirForTest(const std::string& sDir);
// Tests limit the process queries below to executables under sRoot, so that runs of the same tests elsewhere
// on the machine are neither seen nor stopped ("" restores every process of this user).
void SetProcessRootForTest(const std::string& sRoot);

// The port of its shutdown request (kContextServerPort unless a test changed it; 0 restores it).
int ContextServerPort();
void SetContextServerPortForTest(int nPort);

// True while a process of this user named sExeName runs from the folder sFolder (links resolved).
bool IsProcessRunningAtPath(const std::string& sExeName, const std::string& sFolder);
// Ends every such process (SIGTERM, then SIGKILL after a second).
void TerminateProcessAtPath(const std::string& sExeName, const std::string& sFolder);
// False when the process list cannot be read; else true with bRunning: a process of this user named
// sExeName runs whose executable path contains sFragment.
bool QueryProcessImagePathContaining(const std::string& sExeName, const std::string& sFragment, bool& bRunning);
void TerminateProcessImagePathContaining(const std::string& sExeName, const std::string& sFragment);

} // namespace zu
