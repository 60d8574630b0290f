// Web requests: GET, HEAD and form POST that never block the frame. A request is sent at
// once; a routine waits for it by yielding it, and its outcome is handed over on the main
// thread in the network phase of a frame. HTTPS is always checked against the trust store
// (chain and host name); only http and https addresses are requested, and a redirect may
// only lead to https.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/async.hpp"
#include "engine/core/object.hpp"

namespace engine::net {
class BodySink;
}

namespace engine {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct WebResponse {
    long status = 0;
    std::string body;
};

// Fields of an "application/x-www-form-urlencoded" body, kept in order; names may repeat.
class WebForm {
public:
    void AddField(std::string name, std::string value);
    void AddField(std::string name, long long value);
    const HttpHeaders& fields() const { return fields_; }
    // UTF-8, percent-encoded, spaces as '+', fields joined by '&' in the order added.
    std::string Encode() const;

private:
    HttpHeaders fields_;
};

// Consulted for the server certificate of an https request after the standard validation;
// it can refuse a certificate that passed, never accept one that failed.
class CertificateHandler {
public:
    virtual ~CertificateHandler() = default;
    // `standardVerdict`: whether the chain and the host name were accepted; `certificatePem`:
    // the server's own certificate.
    virtual bool ValidateCertificate(bool standardVerdict, const std::string& certificatePem) const = 0;
};

struct WebRequestOptions {
    HttpHeaders headers;
    // The whole request, on the application's real-time clock: none for the facility's
    // default (WebRequests::SetDefaultTimeout), kNoTimeout for a transfer bounded only by the
    // stall limit (a long download).
    static constexpr double kNoTimeout = std::numeric_limits<double>::infinity();
    std::optional<double> timeoutSeconds;
    double connectTimeoutSeconds = 10;
    // Fails once no byte has arrived for this long (whole seconds).
    long stallSeconds = 30;
    std::size_t maxBodyBytes = 8u << 20;
    // The host of the request: once it is destroyed the request is cancelled and never
    // completes.
    const Object* owner = nullptr;
    std::shared_ptr<const CertificateHandler> certificateHandler;
    // Takes the body instead of memory, with no cap (engine/net/body_sink.hpp; Download
    // writes a file through one); the response's body is then empty.
    std::shared_ptr<net::BodySink> sink;
};

class WebRequest {
public:
    static WebRequest Get(std::string url, WebRequestOptions options = {});
    static WebRequest Head(std::string url, WebRequestOptions options = {});
    static WebRequest Post(std::string url, const WebForm& form, WebRequestOptions options = {});
    // A POST of `body` as it is, sent with the given "Content-Type" ("application/json").
    static WebRequest Post(std::string url, std::string body, std::string_view contentType,
                           WebRequestOptions options = {});

    bool isDone() const { return result_.IsDone(); }
    bool keepWaiting() const { return result_.keepWaiting(); }
    // None on success and while running; a transport failure or a status of 400 or above.
    std::optional<std::string> error() const;
    // 0 until a response has arrived (and for transport failures).
    long responseCode() const;
    // The response body; empty until done.
    const std::string& text() const;
    // Completes with the response, or fails with the error text.
    const AsyncResult<WebResponse>& result() const { return result_; }
    // Cancels a running request; it fails with "Request aborted".
    void Abort();

private:
    WebRequest() = default;
    static WebRequest Send(const char* method, std::string url, std::string body, WebRequestOptions options);
    std::uint64_t id_ = 0;
    AsyncResult<WebResponse> result_;
    // Status and body, kept for failed requests too (an error status still has a body).
    std::shared_ptr<WebResponse> response_ = std::make_shared<WebResponse>();
};

// Whether `url` names this machine: localhost, 127.0.0.0/8 or ::1.
bool IsLoopbackUrl(std::string_view url);

// Settings of the application's request facility.
class WebRequests {
public:
    // Every request fails at once with a transport error, as without a network.
    static void SetOffline(bool offline);
    static bool Offline();
    // Under a simulated clock, frames last at least their period in real time while transfers
    // are on the network (off by default: tests and benchmarks step as fast as they can).
    static void SetPaceSimulatedTime(bool pace);
    // The deadline of every request that sets none of its own (30 s unless changed), so a
    // server that drips bytes just fast enough to pass the stall limit still ends it.
    static constexpr double kDefaultTimeoutSeconds = 30;
    static void SetDefaultTimeout(double seconds);
    static double DefaultTimeout();
    // A PEM file of certificate authorities trusted beside the system's; empty for none.
    static void SetExtraCertificateAuthorities(std::filesystem::path pemFile);
    // Transfers sent and not yet handed over.
    static std::size_t InFlight();
    // Blocks until no transfer is running on the network (their outcomes wait for the next
    // network phase) or `limit` has passed; answers whether it became idle. For tools and
    // tests that step a simulated clock faster than the network answers.
    static bool WaitForIdle(std::chrono::milliseconds limit);
    // Blocks until an outcome waits for the next network phase, no transfer is running, or
    // `limit` has passed; answers whether one of the first two came. For a frame loop that is
    // not paced and has nothing to do until the network answers (it sleeps instead of spinning).
    static bool WaitForFinished(std::chrono::milliseconds limit);
    // Transfers on the network: sent and not finished or cancelled there, once the network
    // thread has taken up what was sent and cancelled so far (it waits for that, briefly).
    static std::size_t Running();
    // For the quit path, when no frame follows: waits as WaitForIdle does, then hands every
    // finished outcome to its waiter at once, as the network phase would.
    static void Settle(std::chrono::milliseconds limit);
};

}  // namespace engine
