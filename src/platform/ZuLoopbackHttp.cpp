// The loopback HTTP client over a non-blocking socket and poll.
#include "platform/ZuLoopbackHttp.h"

#include "platform/CUniqueFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zu {

namespace {

// Waits up to the deadline for nEvents on fd; true when they came.
bool WaitFor(int fd, short nEvents, std::chrono::steady_clock::time_point tEnd)
{
    for (;;) {
        // The time left is worked out anew each round, so a poll interrupted by a signal does not
        // lengthen the wait. The cast drops fractions: with 0.9 ms left it gives 0 and the wait
        // ends.
        const auto nLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now()).count();
        if (nLeft <= 0) {
            return false;
        }
        pollfd pfd{fd, nEvents, 0};
        const int n = poll(&pfd, 1, static_cast<int>(nLeft));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // poll also reports POLLERR and POLLHUP, so true means only that the socket call is worth
        // trying; that call or SO_ERROR then tells the outcome.
        return n > 0;
    }
}

// Fixes a phase's end once. Zero or less gives a deadline already reached, so a phase then
// succeeds only if it never has to wait.
std::chrono::steady_clock::time_point After(int nMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs > 0 ? nMs : 0);
}

// The constant false lets a caller store the message and leave in one expression, as in "return
// Fail(...)".
bool Fail(std::string* psError, const std::string& sWhat)
{
    if (psError != nullptr) {
        *psError = sWhat;
    }
    return false;
}

} // namespace

// Method, path and user agent go in unchanged, so sPath must already be in the form a request line
// takes.
std::string LoopbackRequestText(const LoopbackRequest& req)
{
    std::string s =
        req.sMethod + " " + req.sPath + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(req.nPort) + "\r\n";
    if (!req.sUserAgent.empty()) {
        s += "User-Agent: " + req.sUserAgent + "\r\n";
    }
    s += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    return s;
}

bool SendLoopbackRequest(const LoopbackRequest& req, std::string* psError)
{
    if (req.nPort <= 0 || req.nPort > 65535) {
        return Fail(psError, "no port");
    }
    CUniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        return Fail(psError, std::string("socket: ") + std::strerror(errno));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(req.nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        // A non-blocking connect normally answers EINPROGRESS; any other error is final.
        if (errno != EINPROGRESS) {
            return Fail(psError, std::string("connect: ") + std::strerror(errno));
        }
        if (!WaitFor(fd.Get(), POLLOUT, After(req.nConnectMs))) {
            return Fail(psError, "connect: timed out");
        }
        int nErr = 0;
        socklen_t nLen = sizeof(nErr);
        // POLLOUT says only that the attempt has ended. SO_ERROR holds its result, such as
        // ECONNREFUSED when nothing listens on the port.
        if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &nErr, &nLen) != 0 || nErr != 0) {
            return Fail(psError, std::string("connect: ") + std::strerror(nErr != 0 ? nErr : errno));
        }
    }
    const std::string sText = LoopbackRequestText(req);
    // One deadline covers the whole text, so partial sends do not restart the time-out.
    const auto tSendEnd = After(req.nSendMs);
    size_t nSent = 0;
    while (nSent < sText.size()) {
        // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which ends the
        // process by default; this way it is an EPIPE error.
        const ssize_t n = send(fd.Get(), sText.data() + nSent, sText.size() - nSent, MSG_NOSIGNAL);
        if (n > 0) {
            nSent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd.Get(), POLLOUT, tSendEnd)) {
                return Fail(psError, "send: timed out");
            }
        } else {
            return Fail(psError, std::string("send: ") + std::strerror(errno));
        }
    }
    // The answer is awaited, not read: the header's end or the server closing ends the wait.
    const auto tReceiveEnd = After(req.nReceiveMs);
    std::string sResponse;
    char szBuf[4096];
    for (;;) {
        const ssize_t n = recv(fd.Get(), szBuf, sizeof(szBuf), 0);
        if (n > 0) {
            sResponse.append(szBuf, static_cast<size_t>(n));
            // The whole text is searched because the blank line may be split between two reads.
            // Past 65536 bytes without one, the answer counts as received, which bounds the memory
            // used.
            if (sResponse.find("\r\n\r\n") != std::string::npos || sResponse.size() > 65536) {
                return true;
            }
        } else if (n == 0) {
            return !sResponse.empty() || Fail(psError, "receive: closed without an answer");
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // If the time runs out after some bytes came, the call still succeeds; only complete
            // silence is a failure.
            if (!WaitFor(fd.Get(), POLLIN, tReceiveEnd)) {
                return !sResponse.empty() || Fail(psError, "receive: timed out");
            }
        } else {
            return Fail(psError, std::string("receive: ") + std::strerror(errno));
        }
    }
}

} // namespace zu
