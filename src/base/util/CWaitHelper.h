// Waiting for the program's other processes to end (after asking them to exit).
//
// Threading: stateless; any thread may call it. It blocks the calling thread for up to the time given.
#pragma once

#include <string>

class CWaitHelper
{
public:
    // Returns when no process of the executable other than this one runs (true), or when nMs have passed
    // (false). sExeName is a file name ("zu-finder"; a trailing ".exe" is ignored) or an absolute path;
    // the program's own name ("Zu-Finder.exe" or "zu-finder", any case) means this process's own
    // executable. Only processes of the current user count; zombies do not.
    static bool WaitForOneInstance(const std::string& sExeName, int nMs);

    // True when another process of that executable runs now (same rules).
    static bool IsOtherInstanceRunning(const std::string& sExeName);

private:
    static std::string ResolveExe(const std::string& sExeName);
};
