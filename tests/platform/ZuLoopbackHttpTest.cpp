// The loopback HTTP client sends what it says and gives up within its time-outs.
#include "platform/ZuLoopbackHttp.h"

#include "platform/CUniqueFd.h"
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>

// Exercises a loopback HTTP client against small local servers. The first test sends one request
// and compares the exact bytes that the server recorded, so header order, the computed length and
// the closing blank line all count. The second drives two failures, a refused connection and a
// server that stays silent, and checks both the error text and the time taken.
TEST(ZuLoopbackHttp, SendsTheRequestAndWaitsForTheAnswer)
{
    zu::test::LoopbackServer server;
    zu::LoopbackRequest req;
    req.nPort = server.Port();
    req.sMethod = "POST";
    req.sPath = "/v1/admin/shutdown";
    req.sUserAgent = "Zubrick2/1.0";
    std::string sError;
    EXPECT_TRUE(zu::SendLoopbackRequest(req, &sError)) << sError;
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0],
              "POST /v1/admin/shutdown HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                  "\r\nUser-Agent: Zubrick2/1.0\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST(ZuLoopbackHttp, FailsWithinItsTimeOuts)
{
    struct Case
    {
        const char* pszName;
        bool bListen; // a server listens on the port
        const char* pszError;
    };
    const Case arrCases[] = {
        {"nothing listens", false, "connect"},
        {"the server never answers", true, "receive: timed out"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        // A port held by a socket that does not listen: connecting there is refused.
        CUniqueFd bound(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // The zeroed address leaves the port at 0, so bind picks a free one and getsockname reads
        // it back. The socket stays open until the pass ends, which keeps the port from going to
        // another listener.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(bound.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        socklen_t nLen = sizeof(addr);
        getsockname(bound.Get(), reinterpret_cast<sockaddr*>(&addr), &nLen);
        const int nPort = ntohs(addr.sin_port);
        zu::test::LoopbackServer silent(false);
        zu::LoopbackRequest req;
        req.nPort = c.bListen ? silent.Port() : nPort;
        req.nConnectMs = req.nSendMs = req.nReceiveMs = 300;
        std::string sError;
        const auto tStart = std::chrono::steady_clock::now();
        EXPECT_FALSE(zu::SendLoopbackRequest(req, &sError));
        // The three limits of 300 ms add up to 900 ms, so 3 seconds leaves room for a slow machine
        // yet still catches a hang.
        EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::seconds(3));
        EXPECT_NE(sError.find(c.pszError), std::string::npos) << sError;
    }
}
