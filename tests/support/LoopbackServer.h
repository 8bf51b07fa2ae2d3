// A stand-in HTTP server for tests: a thread that listens on 127.0.0.1 on a port the kernel picks (so
// tests running at once never collide), reads each request up to its blank line, records it, runs the
// test's handler and answers "204 No Content" (or, when told, never answers).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zu::test {

class LoopbackServer
{
public:
    // bAnswer false: the server reads the request and keeps the connection open without a reply.
    explicit LoopbackServer(bool bAnswer = true);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_nPort; }
    // Runs on the server thread after each request was read.
    void OnRequest(std::function<void(const std::string& sRequest)> fn);
    std::vector<std::string> Requests();

private:
    void Serve();

    int m_nListen = -1;
    int m_nPort = 0;
    bool m_bAnswer;
    std::atomic<bool> m_bStop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_arrRequests;
    std::function<void(const std::string&)> m_fnOnRequest;
    std::thread m_thread;
};

} // namespace zu::test
