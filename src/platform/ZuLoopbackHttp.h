// A small HTTP/1.1 client for a server on this machine's IPv4 loopback address (127.0.0.1) only: one
// request without a body, one response awaited and not interpreted. Every phase is bounded: connect, send
// and receive each have their own time-out, so a server that accepts and never answers costs at most the
// sum. No proxy, no TLS, no redirects: it never reaches another machine.
//
// Threading: any thread; each call uses its own socket.
#pragma once

#include <string>

namespace zu {

struct LoopbackRequest
{
    int nPort = 0;
    std::string sMethod = "GET";
    std::string sPath = "/";
    std::string sUserAgent;
    int nConnectMs = 1000; // time-outs of the three phases, milliseconds
    int nSendMs = 1000;
    int nReceiveMs = 1000;
};

// Sends the request (with Host, User-Agent, "Content-Length: 0" and "Connection: close") to 127.0.0.1 and
// reads until the response's header has arrived or the server closes. True when the request was sent and
// some response came back; false with *psError (when given) at the first phase that failed or timed out.
bool SendLoopbackRequest(const LoopbackRequest& req, std::string* psError = nullptr);

// The request's text as sent.
std::string LoopbackRequestText(const LoopbackRequest& req);

} // namespace zu
