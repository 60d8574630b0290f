#include "engine/net/web_request.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "engine/assets/text_file.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/assert.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/net/certificate_file.hpp"
#include "engine/net/transfer_engine.hpp"

namespace engine {
namespace {

struct Settings {
    bool offline = false;
    bool paceSimulatedTime = false;
    double defaultTimeout = WebRequests::kDefaultTimeoutSeconds;
    std::filesystem::path extraCertificateAuthorities;
};

bool IsWebAddress(const std::string& url) {
    std::string scheme = url.substr(0, std::min<std::size_t>(url.find(':'), 8));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return (scheme == "http" || scheme == "https") && url.compare(scheme.size(), 3, "://") == 0;
}

// The application's requests in flight, on the main thread. Outcomes of the network thread
// are handed to their waiters in the network phase of a frame.
class Facility {
public:
    Facility() : app_(*Application::Current()) {
        token_ = app_.AddFrameService(FramePhase::Network, [this] { Step(); });
    }
    ~Facility() {
        app_.RemoveFrameService(token_);
        // Requests still running die with the application, never called back.
        transfers_.reset();
        // Comes after the engine's thread has ended, since running transfers may still read the
        // file.
        RemoveBundle();
    }
    Facility(const Facility&) = delete;
    Facility& operator=(const Facility&) = delete;

    std::uint64_t Start(const char* method, std::string url, std::string body, WebRequestOptions options,
                        const AsyncResult<WebResponse>& result, const std::shared_ptr<WebResponse>& response) {
        Pending pending{++lastId_, result, response, options.owner != nullptr, {}, std::nullopt};
        if (options.owner) pending.owner = options.owner->AliveToken();
        const double timeout = options.timeoutSeconds.value_or(AppState<Settings>().defaultTimeout);
        if (std::isfinite(timeout)) pending.deadline = Deadline{Time::realtimeAsDouble() + timeout, timeout};
        const std::uint64_t id = pending.id;
        if (!IsWebAddress(url)) {
            refused_.push_back({std::move(pending), "Only http and https addresses can be requested: " + url});
        } else if (app_.options().loopbackNetworkOnly && !IsLoopbackUrl(url)) {
            refused_.push_back(
                {std::move(pending), "Only this machine's addresses can be requested in this run: " + url});
        } else if (AppState<Settings>().offline) {
            refused_.push_back({std::move(pending), "Cannot connect to destination host: the network is offline"});
        } else {
            Transfers().Submit({id, method, std::move(url), std::move(body), std::move(options), Bundle()});
            pending_.push_back(std::move(pending));
        }
        return id;
    }

    void Abort(std::uint64_t id) {
        const auto found =
            std::find_if(pending_.begin(), pending_.end(), [id](const Pending& p) { return p.id == id; });
        if (found == pending_.end()) return;
        // Taken out of the list before its error is set, so the list is already consistent if that
        // leads to another request being started or aborted.
        Pending aborted = std::move(*found);
        pending_.erase(found);
        Transfers().Cancel(id);
        aborted.result.SetError("Request aborted");
    }

    std::size_t InFlight() const { return pending_.size() + refused_.size(); }
    bool WaitForIdle(std::chrono::milliseconds limit) { return !transfers_ || transfers_->WaitForIdle(limit); }
    bool WaitForFinished(std::chrono::milliseconds limit) { return !transfers_ || transfers_->WaitForFinished(limit); }
    std::size_t Running() const { return transfers_ ? transfers_->Running() : 0; }

    void Settle(std::chrono::milliseconds limit) {
        if (pending_.empty() && refused_.empty()) return;
        WaitForIdle(limit);
        Step();
    }

private:
    struct Deadline {
        double at;
        double seconds;
    };
    struct Pending {
        std::uint64_t id;
        AsyncResult<WebResponse> result;
        std::shared_ptr<WebResponse> response;
        bool hasOwner;
        std::weak_ptr<const void> owner;
        std::optional<Deadline> deadline;
        bool HostGone() const { return hasOwner && owner.expired(); }
    };

    net::TransferEngine& Transfers() {
        if (!transfers_) transfers_ = std::make_unique<net::TransferEngine>();
        return *transfers_;
    }

    void Step() {
        PaceClock();
        if (transfers_) {
            transfers_->TakeFinished(finished_);
            for (auto& finished : finished_) {
                // Ids grow with every request and the list keeps their order.
                const auto found = std::lower_bound(pending_.begin(), pending_.end(), finished.id,
                                                    [](const Pending& p, std::uint64_t id) { return p.id < id; });
                if (found == pending_.end() || found->id != finished.id) continue;
                Pending done = std::move(*found);
                pending_.erase(found);
                if (done.HostGone()) continue;
                done.response->status = finished.status;
                done.response->body = std::move(finished.body);
                Complete(done, finished.error);
            }
        }
        if (!refused_.empty()) {
            auto refused = std::move(refused_);
            refused_.clear();
            for (auto& [pending, error] : refused)
                if (!pending.HostGone()) Complete(pending, error);
        }
        if (pending_.empty()) return;
        const double now = Time::realtimeAsDouble();
        std::vector<Pending> timedOut;
        std::erase_if(pending_, [&](Pending& pending) {
            if (pending.HostGone()) {
                Transfers().Cancel(pending.id);
                return true;
            }
            if (!pending.deadline || now + 1e-9 < pending.deadline->at) return false;
            Transfers().Cancel(pending.id);
            timedOut.push_back(std::move(pending));
            return true;
        });
        for (auto& pending : timedOut)
            pending.result.SetError(fmt::format("Request timeout: no complete answer within {:g} s",
                                                pending.deadline->seconds));
    }

    // While transfers are on the network a simulated frame takes at least its period in real
    // time, so time-outs and scripted waits see the network's real pace.
    void PaceClock() {
        if (auto* simulated = dynamic_cast<SimulatedClock*>(&app_.clock()))
            simulated->KeepRealTime(this, AppState<Settings>().paceSimulatedTime && !pending_.empty());
    }

    static void Complete(Pending& pending, const std::string& error) {
        if (error.empty())
            pending.result.SetValue(*pending.response);
        else
            pending.result.SetError(error);
    }

    // The system's trust store alone, or joined with the extra authorities in one file so
    // the library's cache of the store still applies. Shared by the requests that name it.
    std::shared_ptr<const std::filesystem::path> Bundle() {
        const auto& extra = AppState<Settings>().extraCertificateAuthorities;
        if (extra.empty()) return {};
        if (bundle_ && extra == bundleSource_) return bundle_;
        RemoveBundle();
        bundleSource_ = extra;
        if (const auto problem = CertificateFileProblem(extra)) {
            Debug::LogError("The certificate authorities are not trusted: " + *problem);
            return {};
        }
        const std::string added = ReadTextFile(extra).value_or("");
        std::string system;
        if (CURL* probe = curl_easy_init()) {
            char* defaultFile = nullptr;
            if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &defaultFile) == CURLE_OK && defaultFile)
                system = ReadTextFile(defaultFile).value_or("");
            curl_easy_cleanup(probe);
        }
        std::string path = (std::filesystem::temp_directory_path() / "hexa-trust-XXXXXX").string();
        const int descriptor = mkstemp(path.data());
        if (descriptor < 0) {
            Debug::LogError("Could not write the trust store file in " +
                            std::filesystem::temp_directory_path().string());
            return {};
        }
        const std::string joined = system + "\n" + added;
        const bool written = write(descriptor, joined.data(), joined.size()) == static_cast<ssize_t>(joined.size());
        close(descriptor);
        bundle_ = std::make_shared<const std::filesystem::path>(path);
        if (!written) Debug::LogError("Could not write the trust store file " + path);
        return bundle_;
    }

    void RemoveBundle() {
        if (!bundle_) return;
        std::error_code ignored;
        std::filesystem::remove(*bundle_, ignored);
        bundle_.reset();
    }

    Application& app_;
    FrameServiceToken token_ = 0;
    std::unique_ptr<net::TransferEngine> transfers_;
    std::vector<Pending> pending_;
    std::vector<std::pair<Pending, std::string>> refused_;
    std::vector<net::FinishedTransfer> finished_;
    std::uint64_t lastId_ = 0;
    std::filesystem::path bundleSource_;
    std::shared_ptr<const std::filesystem::path> bundle_;
};

// Taking an unsigned char keeps std::isalnum defined for bytes of 0x80 and above, which a plain
// char could pass as negative values.
bool Unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~'; }

void AppendEncoded(std::string& out, const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const unsigned char c : text) {
        if (Unreserved(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // One byte becomes two hex digits: '&' is 0x26 and gives %26, while a two-byte UTF-8
            // character such as 0xC3 0xA9 gives %C3%A9.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

}  // namespace

void WebForm::AddField(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
void WebForm::AddField(std::string name, long long value) { AddField(std::move(name), std::to_string(value)); }

std::string WebForm::Encode() const {
    std::string encoded;
    for (const auto& [name, value] : fields_) {
        // Even a field with an empty name and value adds '=', so the text is empty only before the
        // first field.
        if (!encoded.empty()) encoded += '&';
        AppendEncoded(encoded, name);
        encoded += '=';
        AppendEncoded(encoded, value);
    }
    return encoded;
}

WebRequest WebRequest::Send(const char* method, std::string url, std::string body, WebRequestOptions options) {
    WebRequest request;
    // The facility keeps handles to the same result and response, so the request completes even if
    // the caller drops this object.
    request.id_ = AppState<Facility>().Start(method, std::move(url), std::move(body), std::move(options),
                                             request.result_, request.response_);
    return request;
}

WebRequest WebRequest::Get(std::string url, WebRequestOptions options) {
    return Send("GET", std::move(url), {}, std::move(options));
}
WebRequest WebRequest::Head(std::string url, WebRequestOptions options) {
    return Send("HEAD", std::move(url), {}, std::move(options));
}
WebRequest WebRequest::Post(std::string url, const WebForm& form, WebRequestOptions options) {
    options.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    return Send("POST", std::move(url), form.Encode(), std::move(options));
}

WebRequest WebRequest::Post(std::string url, std::string body, std::string_view contentType,
                            WebRequestOptions options) {
    options.headers.emplace_back("Content-Type", std::string(contentType));
    return Send("POST", std::move(url), std::move(body), std::move(options));
}

std::optional<std::string> WebRequest::error() const {
    if (!result_.Failed()) return std::nullopt;
    return result_.Error();
}
long WebRequest::responseCode() const { return response_->status; }
const std::string& WebRequest::text() const { return response_->body; }
void WebRequest::Abort() {
    if (!result_.IsDone()) AppState<Facility>().Abort(id_);
}

bool IsLoopbackUrl(std::string_view url) {
    CURLU* parsed = curl_url();
    char* host = nullptr;
    bool loopback = false;
    if (curl_url_set(parsed, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        std::string name(host);
        if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
        in_addr v4{};
        in6_addr v6{};
        loopback = strcasecmp(name.c_str(), "localhost") == 0 ||
                   (inet_pton(AF_INET, name.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127) ||
                   (inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6));
    }
    curl_free(host);
    curl_url_cleanup(parsed);
    return loopback;
}

void WebRequests::SetOffline(bool offline) { AppState<Settings>().offline = offline; }
void WebRequests::SetPaceSimulatedTime(bool pace) { AppState<Settings>().paceSimulatedTime = pace; }
bool WebRequests::Offline() { return AppState<Settings>().offline; }
void WebRequests::SetDefaultTimeout(double seconds) {
    ENGINE_ASSERT(seconds > 0, "a request deadline is a positive number of seconds (kNoTimeout for none)");
    AppState<Settings>().defaultTimeout = seconds;
}
double WebRequests::DefaultTimeout() { return AppState<Settings>().defaultTimeout; }
void WebRequests::SetExtraCertificateAuthorities(std::filesystem::path pemFile) {
    AppState<Settings>().extraCertificateAuthorities = std::move(pemFile);
}
std::size_t WebRequests::InFlight() { return AppState<Facility>().InFlight(); }
bool WebRequests::WaitForIdle(std::chrono::milliseconds limit) { return AppState<Facility>().WaitForIdle(limit); }
bool WebRequests::WaitForFinished(std::chrono::milliseconds limit) { return AppState<Facility>().WaitForFinished(limit); }
std::size_t WebRequests::Running() { return AppState<Facility>().Running(); }
void WebRequests::Settle(std::chrono::milliseconds limit) { AppState<Facility>().Settle(limit); }

}  // namespace engine
