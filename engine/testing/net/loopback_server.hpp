// A loopback HTTP(S) server for request tests, on 127.0.0.1 and a free port, that answers
// with scripted responses: a status, headers, a body, a delay before the first byte, a hang,
// a connection reset in the middle of the body, an answer dripped a few bytes at a time, or
// bytes that are not HTTP at all. Boost and OpenSSL stay in the source.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/testing/net/test_certificates.hpp"

namespace engine::testing {

struct ScriptedAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delayBeforeFirstByte{0};
    bool hang = false;          // never answers; the connection stays open until the server stops
    bool resetMidBody = false;  // sends the head and half the body, then resets the connection
    // When set, the whole answer (head and body) goes out `dripBytes` at a time, one piece
    // every `dripEvery`: slow enough to take for ever, fast enough to never stall.
    std::chrono::milliseconds dripEvery{0};
    std::size_t dripBytes = 2;
    // When set, sent instead of an HTTP answer, then the connection is closed.
    std::optional<std::string> raw{};
};

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The value of the first header of that name (case-insensitive), or none.
    std::optional<std::string> Header(std::string_view name) const;
};

class LoopbackServer {
public:
    // Plain HTTP without certificate files, else HTTPS with them.
    explicit LoopbackServer(std::optional<CertificateFiles> tls = std::nullopt);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // From now on the HTTPS server speaks only TLS 1.0, at the lowest security level, as an
    // outdated server does.
    void ServeOnlyTls10();
    // The answer to every request from now on (200 with an empty body at first).
    void Answer(ScriptedAnswer answer);
    void Answer(std::function<ScriptedAnswer(const ReceivedRequest&)> script);
    // "https://localhost:PORT/path" (http for a plain server).
    std::string Url(std::string_view path = "/") const;
    unsigned short port() const;
    std::vector<ReceivedRequest> Requests() const;
    // Connections taken so far, closed ones included: how often clients connected anew.
    std::size_t ConnectionsAccepted() const;
    // Requests that the servers of this process hold on purpose right now (a hang, a delay
    // before the first byte, an answer dripping): what a test may step frames past without
    // waiting for its answer.
    static std::size_t HeldAnswers();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::testing
