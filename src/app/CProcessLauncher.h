// The process launcher: starts another program (another role of this executable, a tool, a text editor,
// the SQLite shell) with one call and shows one fixed message box when the start fails. The program and
// its arguments are an argument vector handed to posix_spawn: no shell and no joined command line, so a
// folder with blanks, quotes or an option-like word stays one argument of the child.
//
// The program name "Zu-Finder.exe", as the program's texts write it, and "zu-finder" both start this
// executable (/proc/self/exe), never one found through the current folder or PATH.
//
// Threading: an object is a local of one call on one thread.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class CProcessLauncher
{
public:
    CProcessLauncher() = default;
    // Start and forget: with a program, Run and then CloseHandles at once; an empty program does nothing.
    // The caller learns nothing of success; a failure has shown its box already.
    CProcessLauncher(const std::string& sExe, const std::vector<std::string>& arrArgs);
    ~CProcessLauncher(); // CloseHandles
    CProcessLauncher(const CProcessLauncher&) = delete;
    CProcessLauncher& operator=(const CProcessLauncher&) = delete;

    // Starts sExe with arrArgs as its arguments. A name without '/' is looked up in PATH (this program's
    // own name excepted, see above). True when the process was created and its program loaded. On failure
    // m_sError := "Cannot create process [%s].\r%s\rCurrent Directory=%s" (program, system text, current
    // folder), or for a name that PATH does not hold the text saying which package brings it
    // (CSpawn::MissingProgramText), shown in a box captioned with the program; false.
    bool Run(const std::string& sExe, const std::vector<std::string>& arrArgs);
    // Lets go of the started process: it runs on and is reaped when it ends (no zombie is left behind).
    void CloseHandles();

    // Whether Run would start this executable for sExe.
    static bool IsSelf(const std::string& sExe);
    // An option argument as the program's own launch lines write it: "/Name" without a value, else
    // "/Name:value", so that the value travels inside the option's own argument and the child cannot read
    // it as an option of its own.
    static std::string OptionArg(const std::string& sName, const std::string& sValue = "");

    // The program that this executable's own names start: "" (the default) is this executable. Tests of
    // start-up paths that relaunch the program point it at a harmless one.
    static void SetSelfProgram(const std::string& sProgram);

    std::string m_sError; // the text of the last start failure
    pid_t m_nPid = 0;     // the process of the last successful start, until CloseHandles
    bool m_bRunning = false;
};
