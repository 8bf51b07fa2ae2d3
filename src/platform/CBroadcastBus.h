// The registered window messages between the program's processes. Each process with windows opens the
// bus, which binds a Unix datagram socket "<pid>.sock" in "<run-time folder>bus/"; a broadcast sends the
// message's registered name with wParam and lParam to every socket there and removes the sockets of
// processes that are gone. The receiving process hands what it reads to its top-level windows (kit/).
// A role (for example "AutoIndexer") is a second socket "<role>.role" beside it; a socket file answers only
// while its process lives, so neither a dead process nor a reused pid can pass for a listener.
//
// Threading: one CBroadcastBus object per process, used from its UI thread; Broadcast and IsListening
// are static and may be called from any thread.
#pragma once

#include "platform/CUniqueFd.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class CBroadcastBus
{
public:
    struct Message
    {
        unsigned nMsg = 0; // the process-local id of sName (RegisterMessage)
        std::string sName; // the registered name, for example "26.0ZUFINDER-EXIT-NOW"
        int64_t wParam = 0;
        int64_t lParam = 0;
        pid_t nFromPid = 0; // the sending process
    };

    CBroadcastBus() = default;
    ~CBroadcastBus();
    CBroadcastBus(const CBroadcastBus&) = delete;
    CBroadcastBus& operator=(const CBroadcastBus&) = delete;

    // The process-local id of a message name, as RegisterWindowMessage gives it: the same name (compared
    // without regard to ASCII case) always gives the same id (0xC000 and up) within a process. Thread-safe.
    // An empty name gives 0, and so does every new name once the 0x4000 ids are used up.
    static unsigned RegisterMessage(const std::string& sName);
    // The name registered for nMsg, or "" for an id that was never registered.
    static std::string MessageName(unsigned nMsg);

    // Binds this process's socket. sRole, when not empty, also names this receiver (for example
    // "AutoIndexer") so that senders can ask IsListening(sRole); a role that another process still holds
    // passes to this one (the newest holder wins, as when an AutoIndexer restarts). A bus that is open is
    // closed first. False (and logged to stderr) on failure, leaving the bus closed.
    bool Open(const std::string& sRole = "");
    bool IsOpen() const { return m_fd.IsValid(); }
    // The socket's descriptor, for a poll loop or a QSocketNotifier; -1 when closed.
    int Fd() const { return m_fd.Get(); }
    // Reads every message waiting on the socket without blocking. nFromPid is the sender's process as the
    // kernel reports it; nMsg is 0 for a name that this process never registered (no window here knows it).
    std::vector<Message> Receive();
    // Unbinds and removes the socket (and the role name).
    void Close();

    // Sends the message to every process that has the bus open, this one included, without blocking.
    // Returns the number of receivers it reached; sockets whose process is gone are removed, and a receiver
    // whose queue is full misses the message (as a posted message to a full queue is lost). An unknown
    // id (never registered) or a name longer than 1024 bytes reaches no one. pReached, when given, receives
    // the processes reached (so that a caller can wait for those that it told to end).
    static int Broadcast(const std::string& sName, int64_t wParam, int64_t lParam,
                         std::vector<pid_t>* pReached = nullptr);
    static int Broadcast(unsigned nMsg, int64_t wParam, int64_t lParam, std::vector<pid_t>* pReached = nullptr);

    // True when some live process has the bus open under sRole.
    static bool IsListening(const std::string& sRole);

    // The bus folder, "<run-time folder>bus/" (created with mode 0700).
    static std::string Folder();

private:
    CUniqueFd m_fd;
    CUniqueFd m_roleFd; // a second socket bound at the role's name; never read, it only proves liveness
    std::string m_sSockPath;
    std::string m_sRolePath;
    uint64_t m_nSockIno = 0; // inodes of the two socket files, so that Close removes only its own files
    uint64_t m_nRoleIno = 0;
};
