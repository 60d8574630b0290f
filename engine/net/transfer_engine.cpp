#include "engine/net/transfer_engine.hpp"

#include "engine/net/body_sink.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace engine::net {
namespace {

// Handles of finished transfers are reset and used again: a new handle costs allocations
// and set-up on every request, a reset one keeps its buffers.
class HandlePool {
public:
    HandlePool() = default;
    HandlePool(const HandlePool&) = delete;
    HandlePool& operator=(const HandlePool&) = delete;
    ~HandlePool() {
        for (CURL* easy : free_) curl_easy_cleanup(easy);
    }
    CURL* Take() {
        if (free_.empty()) return curl_easy_init();
        CURL* easy = free_.back();
        free_.pop_back();
        return easy;
    }
    void Give(CURL* easy) {
        if (free_.size() >= kKept) {
            curl_easy_cleanup(easy);
            return;
        }
        curl_easy_reset(easy);
        free_.push_back(easy);
    }

private:
    static constexpr std::size_t kKept = 128;
    std::vector<CURL*> free_;
};

struct Transfer {
    TransferSpec spec;
    HandlePool* pool = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    bool overCap = false;
    // The protocol version the server chose in its hello (0 before one arrived).
    int serverHelloVersion = 0;
    char errorText[CURL_ERROR_SIZE] = {};
    std::string setupError;

    ~Transfer() {
        if (easy) pool->Give(easy);
        curl_slist_free_all(headers);
    }
};

std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // A body of exactly maxBodyBytes passes: with a limit of 100 and 90 bytes held, a block of 10
    // is kept and one of 11 refused. Returning fewer bytes than were given makes libcurl abort the
    // transfer, and overCap lets Finish tell this from other write errors.
    if (transfer.body.size() + bytes > transfer.spec.options.maxBodyBytes) {
        transfer.overCap = true;
        return 0;
    }
    transfer.body.append(data, bytes);
    return bytes;
}

std::size_t ToSink(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t bytes = size * count;
    return static_cast<BodySink*>(user)->Write(data, bytes) ? bytes : 0;
}

std::size_t HeaderToSink(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t bytes = size * count;
    static_cast<BodySink*>(user)->OnHeaderLine(std::string_view(data, bytes));
    return bytes;
}

std::string ToPem(X509* certificate) {
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, certificate);
    char* data = nullptr;
    // The pointer aims into the BIO's own memory, so the text is copied before the BIO is freed.
    const long length = BIO_get_mem_data(out, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(out);
    return pem;
}

// Runs after the standard checks of each certificate; only the server's own one (depth 0)
// goes to the request's handler, and only to confirm or refuse the standard verdict.
int VerifyWithHandler(int preverified, X509_STORE_CTX* store) {
    if (X509_STORE_CTX_get_error_depth(store) != 0) return preverified;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto* transfer = ssl ? static_cast<const Transfer*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    if (!transfer || !transfer->spec.options.certificateHandler) return preverified;
    const bool accepted = transfer->spec.options.certificateHandler->ValidateCertificate(
        preverified == 1, ToPem(X509_STORE_CTX_get_current_cert(store)));
    // Refusing a certificate that passed needs an error code of its own; one that had already
    // failed keeps its original error.
    if (preverified && !accepted) X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return preverified && accepted ? 1 : 0;
}

// Notes the version of the server's hello, so that a server which speaks only a version the
// library refuses is reported as that, not as whatever check the old version failed first.
void NoteServerHello(int written, int, int contentType, const void* message, std::size_t length, SSL*, void* user) {
    const auto* bytes = static_cast<const unsigned char*>(message);
    if (written || contentType != SSL3_RT_HANDSHAKE || length < 6 || bytes[0] != SSL3_MT_SERVER_HELLO) return;
    static_cast<Transfer*>(user)->serverHelloVersion = bytes[4] << 8 | bytes[5];
}

CURLcode PrepareTls(CURL* easy, void* sslContext, void* user) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    SSL_CTX_set_msg_callback(context, &NoteServerHello);
    SSL_CTX_set_msg_callback_arg(context, user);
    if (!static_cast<Transfer*>(user)->spec.options.certificateHandler) return CURLE_OK;
    // The host name joins the chain check so the handler sees the whole standard verdict;
    // the library checks it again after the handshake.
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    CURLU* parsed = curl_url();
    char* host = nullptr;
    if (url && curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        std::string name = host;
        if (name.size() > 2 && name.front() == '[') name = name.substr(1, name.size() - 2);
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
        if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1)
            X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);
    }
    curl_free(host);
    curl_url_cleanup(parsed);
    SSL_CTX_set_app_data(context, user);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, VerifyWithHandler);
    return CURLE_OK;
}

bool Configure(Transfer& transfer, CURLSH* share) {
    CURL* easy = transfer.easy = transfer.pool->Take();
    if (!easy) return false;
    const auto& spec = transfer.spec;
    const auto& options = spec.options;
    bool ok = true;
    const auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
    set(CURLOPT_ERRORBUFFER, transfer.errorText);
    set(CURLOPT_URL, spec.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (spec.caBundle) {
        // The joined file holds the whole store; without a certificate folder beside it the
        // library keeps one parsed store for every connection instead of parsing it each time.
        set(CURLOPT_CAINFO, spec.caBundle->c_str());
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_SHARE, share);
    set(CURLOPT_USERAGENT, "hexabrawl-engine/1.0");
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutSeconds * 1000));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    if (options.sink) {
        set(CURLOPT_WRITEFUNCTION, &ToSink);
        set(CURLOPT_WRITEDATA, static_cast<void*>(options.sink.get()));
        set(CURLOPT_HEADERFUNCTION, &HeaderToSink);
        set(CURLOPT_HEADERDATA, static_cast<void*>(options.sink.get()));
    } else {
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
        set(CURLOPT_WRITEFUNCTION, &KeepBody);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    }
    set(CURLOPT_SSL_CTX_FUNCTION, &PrepareTls);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&transfer));
    if (spec.method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (spec.method == "POST") {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
        set(CURLOPT_POSTFIELDS, spec.body.c_str());
    }
    HttpHeaders headers = options.headers;
    if (options.sink) {
        if (auto problem = options.sink->Prepare(headers)) {
            transfer.setupError = std::move(*problem);
            return false;
        }
    }
    for (const auto& [name, value] : headers)
        transfer.headers = curl_slist_append(transfer.headers, (name + ": " + value).c_str());
    if (transfer.headers) set(CURLOPT_HTTPHEADER, transfer.headers);
    return ok;
}

std::string OldTlsName(int version) {
    switch (version) {
        case TLS1_1_VERSION:
            return "TLS 1.1";
        case TLS1_VERSION:
            return "TLS 1.0";
        case SSL3_VERSION:
            return "SSL 3.0";
    }
    return fmt::format("protocol version {:#06x}", version);
}

FinishedTransfer Finish(Transfer& transfer, CURLcode code) {
    FinishedTransfer finished{transfer.spec.id, 0, {}, {}};
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &finished.status);
    long redirects = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_COUNT, &redirects);
    if (code == CURLE_OK) {
        if (finished.status >= 400) finished.error = fmt::format("HTTP error {}", finished.status);
        finished.body = std::move(transfer.body);
    } else if (transfer.overCap || code == CURLE_FILESIZE_EXCEEDED) {
        finished.error =
            fmt::format("The response body is larger than the limit of {} bytes", transfer.spec.options.maxBodyBytes);
    } else if (code == CURLE_SSL_CONNECT_ERROR && transfer.serverHelloVersion != 0 &&
               transfer.serverHelloVersion < TLS1_2_VERSION) {
        finished.error = fmt::format("The server speaks only {}, an old TLS version; TLS 1.2 or newer is required",
                                     OldTlsName(transfer.serverHelloVersion));
    } else if (code == CURLE_SSL_CONNECT_ERROR && std::string_view(transfer.errorText).find("alert protocol version") != std::string_view::npos) {
        finished.error = "The server refused TLS 1.2 and newer: it speaks only an old TLS version";
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0) {
        finished.error = "A redirect to an address that is not https was refused";
    } else {
        finished.error = transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(code);
    }
    if (const auto& sink = transfer.spec.options.sink) finished.error = sink->Finish(finished.status, finished.error);
    return finished;
}

// The sockets and the timer that libcurl asks to watch, on one epoll set with an eventfd
// that wakes the thread. Each wake-up drives only the transfers whose sockets are ready;
// stepping the whole multi handle instead checks every transfer's socket every time, which
// with many transfers out costs more than the transfers themselves.
class SocketEvents {
public:
    SocketEvents()
        : epoll_(epoll_create1(EPOLL_CLOEXEC)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = wake_;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    }
    ~SocketEvents() {
        close(epoll_);
        close(wake_);
    }
    SocketEvents(const SocketEvents&) = delete;
    SocketEvents& operator=(const SocketEvents&) = delete;

    void Attach(CURLM* multi) {
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &SocketEvents::OnSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, static_cast<void*>(this));
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &SocketEvents::OnTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, static_cast<void*>(this));
    }

    // Safe from any thread.
    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
    }

    // Waits up to `limit` for ready sockets, the timer or a wake-up, then hands libcurl what
    // is ready.
    void Drive(CURLM* multi, std::chrono::milliseconds limit) {
        auto wait = limit;
        if (timer_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*timer_ - std::chrono::steady_clock::now());
            wait = std::clamp(left, std::chrono::milliseconds(0), limit);
        }
        epoll_event ready[64];
        const int count = epoll_wait(epoll_, ready, 64, static_cast<int>(wait.count()));
        int running = 0;
        for (int i = 0; i < count; ++i) {
            const int descriptor = ready[i].data.fd;
            if (descriptor == wake_) {
                std::uint64_t wakes = 0;
                [[maybe_unused]] const auto read = ::read(wake_, &wakes, sizeof wakes);
                continue;
            }
            if (Idle(descriptor)) continue;
            const std::uint32_t events = ready[i].events;
            int mask = 0;
            if (events & EPOLLIN) mask |= CURL_CSELECT_IN;
            if (events & EPOLLOUT) mask |= CURL_CSELECT_OUT;
            // A reset or a hang-up is left for the read or write to find, so the error names
            // what happened ("Connection reset by peer"), not just that the socket failed.
            if (events & (EPOLLERR | EPOLLHUP)) mask |= CURL_CSELECT_IN | CURL_CSELECT_OUT;
            curl_multi_socket_action(multi, descriptor, mask, &running);
        }
        if (timer_ && std::chrono::steady_clock::now() >= *timer_) {
            timer_.reset();
            curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
        }
    }

private:
    // A connection that goes idle between requests keeps its place in the set: using it again
    // for the next request is one change there instead of a removal and an addition.
    static int OnSocket(CURL*, curl_socket_t socket, int what, void* user, void*) {
        auto& self = *static_cast<SocketEvents*>(user);
        if (socket < 0) return 0;
        const auto index = static_cast<std::size_t>(socket);
        if (index >= self.watched_.size()) self.watched_.resize(index + 1);
        Watch& watch = self.watched_[index];
        if (what == CURL_POLL_REMOVE) {
            watch.byLibrary = false;
            return 0;
        }
        const std::uint32_t events =
            ((what & CURL_POLL_IN) ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0u);
        // Between a removal and now the socket may have been closed and its number given to a
        // new one, which the set does not hold: only a socket watched all along is left as it is.
        if (watch.byLibrary && watch.inSet && watch.events == events) return 0;
        epoll_event event{};
        event.data.fd = socket;
        event.events = events;
        const bool inSet = watch.inSet ? epoll_ctl(self.epoll_, EPOLL_CTL_MOD, socket, &event) == 0 ||
                                             (errno == ENOENT && epoll_ctl(self.epoll_, EPOLL_CTL_ADD, socket, &event) == 0)
                                       : epoll_ctl(self.epoll_, EPOLL_CTL_ADD, socket, &event) == 0 ||
                                             (errno == EEXIST && epoll_ctl(self.epoll_, EPOLL_CTL_MOD, socket, &event) == 0);
        watch = {inSet, true, events};
        return 0;
    }

    // An idle connection that becomes readable (the server closed it) leaves the set rather
    // than waking the thread again and again; libcurl finds out when it next looks at it.
    bool Idle(int descriptor) {
        const auto index = static_cast<std::size_t>(descriptor);
        if (index >= watched_.size() || watched_[index].byLibrary) return false;
        epoll_ctl(epoll_, EPOLL_CTL_DEL, descriptor, nullptr);
        watched_[index].inSet = false;
        return true;
    }

    static int OnTimer(CURLM*, long timeoutMs, void* user) {
        auto& self = *static_cast<SocketEvents*>(user);
        if (timeoutMs < 0)
            self.timer_.reset();
        else
            self.timer_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        return 0;
    }

    struct Watch {
        bool inSet = false;      // the descriptor is in the epoll set
        bool byLibrary = false;  // libcurl wants its events
        std::uint32_t events = 0;
    };

    int epoll_;
    int wake_;
    // Network thread only.
    std::optional<std::chrono::steady_clock::time_point> timer_;
    std::vector<Watch> watched_;  // by descriptor
};

}  // namespace

struct TransferEngine::Shared {
    std::mutex lock;
    std::condition_variable ended;  // transfers ended: none may be running, or some wait to be taken
    std::condition_variable applied;  // the network thread has applied the lists it took
    std::vector<TransferSpec> submitted;
    std::vector<std::uint64_t> cancelled;
    std::vector<FinishedTransfer> finished;
    // Read without the lock, so a frame with nothing finished does not contend for it.
    std::atomic<bool> anyFinished = false;
    std::size_t running = 0;
    bool stopping = false;
    // The network thread waits for sockets; a new entry in a list must wake it.
    bool waiting = false;
    bool applying = false;  // the network thread is starting and cancelling what it took
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    SocketEvents events;

    // Ends `count` transfers, handing over what `done` holds, under one lock.
    void Hand(std::vector<FinishedTransfer>& done, std::size_t count) {
        {
            std::lock_guard guard(lock);
            if (finished.empty()) {
                std::swap(finished, done);
            } else {
                for (auto& transfer : done) finished.push_back(std::move(transfer));
            }
            if (!finished.empty()) anyFinished.store(true, std::memory_order_release);
            running -= count;
        }
        done.clear();
        ended.notify_all();
    }
};

TransferEngine::TransferEngine() : shared_(std::make_unique<Shared>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    shared_->multi = curl_multi_init();
    shared_->events.Attach(shared_->multi);
    shared_->share = curl_share_init();
    // One thread uses the share, so it needs no locks.
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    thread_ = std::thread([this] { Run(); });
}

TransferEngine::~TransferEngine() {
    {
        std::lock_guard guard(shared_->lock);
        shared_->stopping = true;
    }
    shared_->events.Wake();
    thread_.join();
    curl_multi_cleanup(shared_->multi);
    curl_share_cleanup(shared_->share);
    curl_global_cleanup();
}

// A busy network thread looks at both lists before it waits again, so only one that waits
// needs waking (once).
void TransferEngine::Submit(TransferSpec spec) {
    bool wake = false;
    {
        std::lock_guard guard(shared_->lock);
        shared_->submitted.push_back(std::move(spec));
        ++shared_->running;
        wake = std::exchange(shared_->waiting, false);
    }
    if (wake) shared_->events.Wake();
}

void TransferEngine::Cancel(std::uint64_t id) {
    bool wake = false;
    {
        std::lock_guard guard(shared_->lock);
        shared_->cancelled.push_back(id);
        wake = std::exchange(shared_->waiting, false);
    }
    if (wake) shared_->events.Wake();
}

void TransferEngine::TakeFinished(std::vector<FinishedTransfer>& out) {
    out.clear();
    if (!shared_->anyFinished.load(std::memory_order_acquire)) return;
    std::lock_guard guard(shared_->lock);
    std::swap(out, shared_->finished);
    shared_->anyFinished.store(false, std::memory_order_relaxed);
}

bool TransferEngine::WaitForIdle(std::chrono::milliseconds limit) {
    std::unique_lock guard(shared_->lock);
    return shared_->ended.wait_for(guard, limit, [this] { return shared_->running == 0; });
}

bool TransferEngine::WaitForFinished(std::chrono::milliseconds limit) {
    std::unique_lock guard(shared_->lock);
    return shared_->ended.wait_for(guard, limit, [this] { return shared_->running == 0 || !shared_->finished.empty(); });
}

std::size_t TransferEngine::Running() const {
    std::unique_lock guard(shared_->lock);
    Shared& shared = *shared_;
    shared.applied.wait_for(guard, std::chrono::seconds(10), [&] {
        return shared.submitted.empty() && shared.cancelled.empty() && !shared.applying;
    });
    return shared.running;
}

void TransferEngine::Run() {
    pthread_setname_np(pthread_self(), "hexa-network");
    Shared& shared = *shared_;
    HandlePool handles;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> active;
    std::vector<TransferSpec> adding;
    std::vector<std::uint64_t> cancelling;
    std::vector<FinishedTransfer> done;
    std::size_t mostActive = 0;
    for (;;) {
        bool applying = false;
        {
            std::lock_guard guard(shared.lock);
            if (shared.stopping) break;
            shared.waiting = false;
            std::swap(adding, shared.submitted);
            std::swap(cancelling, shared.cancelled);
            applying = shared.applying = !adding.empty() || !cancelling.empty();
        }
        std::size_t ended = 0;
        for (auto& spec : adding) {
            auto transfer = std::make_unique<Transfer>();
            transfer->spec = std::move(spec);
            transfer->pool = &handles;
            if (!Configure(*transfer, shared.share) ||
                curl_multi_add_handle(shared.multi, transfer->easy) != CURLM_OK) {
                done.push_back({transfer->spec.id, 0, {},
                                transfer->setupError.empty() ? "The request could not be set up" : transfer->setupError});
                ++ended;
                continue;
            }
            const std::uint64_t id = transfer->spec.id;
            active.emplace(id, std::move(transfer));
        }
        adding.clear();
        // By default libcurl keeps four connections per transfer in the multi handle at the
        // moment one finishes; between a finished request and the one its callback sends that
        // count drops, and connections the next requests would use were closed. The most
        // transfers that ran at once set it instead (idle ones still close at libcurl's age limit).
        if (active.size() > mostActive) {
            mostActive = active.size();
            curl_multi_setopt(shared.multi, CURLMOPT_MAXCONNECTS, static_cast<long>(4 * mostActive));
        }
        for (const std::uint64_t id : cancelling) {
            const auto found = active.find(id);
            if (found == active.end()) continue;
            curl_multi_remove_handle(shared.multi, found->second->easy);
            active.erase(found);
            ++ended;
        }
        cancelling.clear();
        // Before waiting: a refused or cancelled transfer is over now.
        if (ended > 0) shared.Hand(done, std::exchange(ended, 0));

        bool wait = false;
        {
            std::lock_guard guard(shared.lock);
            shared.applying = false;
            wait = shared.waiting = shared.submitted.empty() && shared.cancelled.empty() && !shared.stopping;
        }
        if (applying) shared.applied.notify_all();
        // What came meanwhile is taken without waiting; the sockets ready now are still driven.
        shared.events.Drive(shared.multi, std::chrono::milliseconds(wait ? 1000 : 0));
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(shared.multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const CURLcode code = message->data.result;
            done.push_back(Finish(*transfer, code));
            curl_multi_remove_handle(shared.multi, transfer->easy);
            active.erase(transfer->spec.id);
            ++ended;
        }
        if (ended > 0) shared.Hand(done, ended);
    }
    for (auto& [id, transfer] : active) curl_multi_remove_handle(shared.multi, transfer->easy);
}

}  // namespace engine::net
