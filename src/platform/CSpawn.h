// Starting programs: an argument vector handed to posix_spawn, never a shell and never one joined command
// line, so blanks, quotes and other special characters in arguments arrive as they are. Without a program
// it starts this executable (/proc/self/exe) again, the way the program launches its other roles.
//
// Threading: one object is used by one thread at a time.
#pragma once

#include "platform/CUniqueFd.h"

#include <csignal>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class CSpawn
{
public:
    CSpawn() = default;
    // A child that is still running is left running; it is reaped in the background when it ends.
    ~CSpawn();
    CSpawn(const CSpawn&) = delete;
    CSpawn& operator=(const CSpawn&) = delete;

    // Sets an environment variable for the programs this object starts (on top of this process's own
    // environment).
    void SetEnv(const std::string& sName, const std::string& sValue);
    // Appends the child's standard output and error to sPath (created when missing); "" keeps ours.
    void SetOutput(const std::string& sPath) { m_sOutput = sPath; }

    // Starts sProgram (empty: this executable) with arrArgs as argv[1...]; argv[0] is the program. A
    // program without '/' is looked up in PATH. The child gets the default signal handling and an empty
    // signal mask. True when the process was created and the program loaded; false with Error() and
    // LastErrno() set otherwise (a name that PATH does not hold: ENOENT and MissingProgramText) (also while an earlier
    // child of this object still runs).
    bool Start(const std::vector<std::string>& arrArgs, const std::string& sProgram = "");

    pid_t Pid() const { return m_nPid; }
    // True from a successful Start until the child has ended.
    bool IsRunning();
    // Waits at most nTimeoutMs milliseconds (below 0: without limit) for the child to end. True when it has
    // ended, with *pnExitCode (when given) its exit status, or 128 + the signal that killed it. False on
    // time-out or when nothing was started.
    bool Wait(int64_t nTimeoutMs, int* pnExitCode = nullptr);
    // Sends nSignal to the child while it runs; true when sent.
    bool Kill(int nSignal = SIGKILL);
    // Forgets the child: it runs on and is reaped in the background, so it never lingers as a zombie.
    void Detach();

    // The exit code as Wait gives it, or -1 while the child runs or when nothing was started.
    int ExitCode() const { return m_nExitCode; }
    const std::string& Error() const { return m_sError; }
    int LastErrno() const { return m_nErrno; }

    // The text for a program name that PATH does not hold: what is missing and the Debian package that
    // brings it ("xdg-open is not installed: ... the package xdg-utils.").
    static std::string MissingProgramText(const std::string& sProgram);

    // Start and forget: starts the program and detaches it. False with *psError (when given) on failure.
    static bool StartDetached(const std::vector<std::string>& arrArgs, const std::string& sProgram = "",
                              std::string* psError = nullptr);

private:
    bool Reap(bool bBlock);

    std::vector<std::string> m_arrEnv; // "NAME=value" entries that override this process's environment
    std::string m_sOutput;
    pid_t m_nPid = 0;  // the child, 0 when none was started
    CUniqueFd m_pidFd; // a pidfd of the child (readable once it ends), none where the kernel has none
    bool m_bReaped = false;
    int m_nExitCode = -1;
    std::string m_sError;
    int m_nErrno = 0;
};
