// The registered window messages between the program's processes. Each process with windows opens the
// bus, which binds a Unix datagram socket "<pid>.sock" in "<run-time folder>bus/"; a broadcast sends the
// message's registered name with wParam and lParam to every socket there and removes the sockets of
// processes that are gone. The receiving process hands what it reads to its top-level windows (kit/).
//
// Threading: one CBroadcastBus object per process, used from its UI thread; Broadcast and IsListening
// are static and may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class CBroadcastBus
{
public:
    struct Message
    {
        unsigned nMsg = 0;   // the process-local id of sName (RegisterMessage)
        std::string sName;   // the registered name, for example "26.0ZUFINDER-EXIT-NOW"
        int64_t wParam = 0;
        int64_t lParam = 0;
        pid_t nFromPid = 0;  // the sending process
    };

    CBroadcastBus() = default;
    ~CBroadcastBus();
    CBroadcastBus(const CBroadcastBus&) = delete;
    CBroadcastBus& operator=(const CBroadcastBus&) = delete;

    // The process-local id of a message name, as RegisterWindowMessage gives it: the same name always
    // gives the same id (0xC000 and up) within a process. Thread-safe. An empty name gives 0.
    static unsigned RegisterMessage(const std::string& sName);
    // The name registered for nMsg, or "" for an id that was never registered.
    static std::string MessageName(unsigned nMsg);

    // Binds this process's socket. sRole, when not empty, also names this receiver (for example
    // "AutoIndexer") so that senders can ask IsListening(sRole). False (and logged to stderr) on failure.
    bool Open(const std::string& sRole = "");
    bool IsOpen() const { return m_nFd >= 0; }
    // The socket's descriptor, for a poll loop or a QSocketNotifier; -1 when closed.
    int Fd() const { return m_nFd; }
    // Reads every message waiting on the socket without blocking.
    std::vector<Message> Receive();
    // Unbinds and removes the socket (and the role name).
    void Close();

    // Sends the message to every process that has the bus open, this one included. Returns the number of
    // receivers it reached; sockets whose process is gone are removed.
    static int Broadcast(const std::string& sName, int64_t wParam, int64_t lParam);
    static int Broadcast(unsigned nMsg, int64_t wParam, int64_t lParam);

    // True when some live process has the bus open under sRole.
    static bool IsListening(const std::string& sRole);

private:
    int m_nFd = -1;
    std::string m_sSockPath;
    std::string m_sRolePath;
};
