// The stand-in loopback HTTP server.
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zu::test {

// Listens on a loopback port and serves one connection at a time on its own thread, which records
// each request before the handler and the answer. The mutex guards the request list and the
// handler, which the test's thread also uses; the atomic stop flag ends the loop.
LoopbackServer::LoopbackServer(bool bAnswer) : m_bAnswer(bAnswer)
{
    m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(m_nListen, 8);
    socklen_t nLen = sizeof(addr);
    // Port 0 let the kernel choose, so the real number has to be read back.
    getsockname(m_nListen, reinterpret_cast<sockaddr*>(&addr), &nLen);
    m_nPort = ntohs(addr.sin_port);
    // Started last, because Serve uses the listening socket at once.
    m_thread = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer()
{
    // Flag, join, close: the thread must be done with the socket before it is closed.
    m_bStop = true;
    m_thread.join();
    close(m_nListen);
}

void LoopbackServer::OnRequest(std::function<void(const std::string&)> fn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fnOnRequest = std::move(fn);
}

std::vector<std::string> LoopbackServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrRequests;
}

void LoopbackServer::Serve()
{
    std::vector<int> arrHeld; // connections left unanswered
    while (!m_bStop) {
        pollfd pfd{m_nListen, POLLIN, 0};
        // The 50 ms limit lets an idle loop notice m_bStop.
        if (poll(&pfd, 1, 50) <= 0) {
            continue;
        }
        const int fd = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::string sRequest;
        char szBuf[1024];
        while (sRequest.find("\r\n\r\n") == std::string::npos) {
            pollfd pin{fd, POLLIN, 0};
            if (poll(&pin, 1, 2000) <= 0) {
                break;
            }
            const ssize_t n = read(fd, szBuf, sizeof(szBuf));
            if (n <= 0) {
                break;
            }
            sRequest.append(szBuf, static_cast<size_t>(n));
        }
        // The handler is copied and run outside the lock, so it may itself call Requests or
        // OnRequest without a deadlock.
        std::function<void(const std::string&)> fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_arrRequests.push_back(sRequest);
            fn = m_fnOnRequest;
        }
        if (fn) {
            fn(sRequest);
        }
        if (m_bAnswer) {
            const char szAnswer[] = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
            (void)!write(fd, szAnswer, sizeof(szAnswer) - 1);
            close(fd);
        } else {
            // Closing here would end the client's wait, so the descriptor is kept until the server
            // stops.
            arrHeld.push_back(fd);
        }
    }
    for (int fd : arrHeld) {
        close(fd);
    }
}

} // namespace zu::test
