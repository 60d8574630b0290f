#include "platform/chromium/devtools_browser.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

extern char** environ;

namespace platform::chromium {
namespace {

// A message larger than this is not a browser we can trust to be well: it is closed.
constexpr std::size_t kMaxMessageBytes = 64u << 20;

// What keeps the browser to this machine and to the page: no updates, reports, sync,
// safe-browsing lists or other background traffic, and no pop-up windows.
const char* const kQuietSwitches[] = {
    "--headless=new",
    "--remote-debugging-pipe",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-default-apps",
    "--disable-extensions",
    "--disable-breakpad",
    "--disable-crash-reporter",
    "--disable-client-side-phishing-detection",
    "--disable-domain-reliability",
    "--safebrowsing-disable-auto-update",
    "--metrics-recording-only",
    "--no-pings",
    "--password-store=basic",
    ("--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,"
     "AutofillServerCommunication,CertificateTransparencyComponentUpdater,NetworkTimeServiceQuerying"),
    "--disable-dev-shm-usage",
    "--block-new-web-contents",
    "--mute-audio",
};

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string DescribeExit(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("was ended by signal ") + strsignal(WTERMSIG(status));
    return "stopped";
}

// A descriptor above the child's 0-4, so moving it to 3 or 4 never clobbers the other one.
int HighDescriptor(int fd) {
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return high;
}

}  // namespace

struct DevToolsBrowser::Impl {
    BrowserOptions options;
    EventHandler onEvent;
    ExitHandler onExit;
    std::filesystem::path profile;
    pid_t pid = -1;
    int toBrowser = -1;
    int fromBrowser = -1;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, Reply> waiting;
    std::deque<std::string> outbox;
    bool gone = false;  // the browser has exited (or its pipe broke)
    bool writerStopping = false;
    bool closed = false;
    std::string goneWhy;

    std::thread reader;
    std::thread writer;

    void Start() {
        std::filesystem::create_directories(options.profileParent);
        std::string pattern = (options.profileParent / "profile-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw BrowserUnavailable(Errno("cannot make a browser profile"));
        profile = pattern;

        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0) throw BrowserUnavailable(Errno("pipe"));
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]);
            close(input[1]);
            throw BrowserUnavailable(Errno("pipe"));
        }
        const int childReads = HighDescriptor(input[0]);
        toBrowser = input[1];
        fromBrowser = output[0];
        const int childWrites = HighDescriptor(output[1]);

        std::vector<std::string> arguments{options.executable.string()};
        for (const char* flag : kQuietSwitches) arguments.emplace_back(flag);
        // Chromium's sandbox cannot start as root; for another user it stays on.
        if (geteuid() == 0) arguments.emplace_back("--no-sandbox");
        arguments.push_back("--user-data-dir=" + profile.string());
        for (const auto& extra : options.extraArguments) arguments.push_back(extra);
        arguments.emplace_back("about:blank");
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        const std::string log = (options.profileParent / "chromium.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, childReads, 3);
        posix_spawn_file_actions_adddup2(&actions, childWrites, 4);
        posix_spawn_file_actions_addclosefrom_np(&actions, 5);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A group of its own, so what is left of it after a failed close can be ended as one.
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(childReads);
        close(childWrites);
        if (spawned != 0) {
            pid = -1;
            throw BrowserUnavailable("cannot start " + options.executable.string() + ": " + std::strerror(spawned));
        }
        reader = std::thread([this] { Read(); });
        writer = std::thread([this] { Write(); });
    }

    void Write() {
        // A write to a browser that has gone raises SIGPIPE on this thread: blocked here, the
        // write fails with EPIPE instead of ending the process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        std::unique_lock guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return !outbox.empty() || writerStopping; });
            if (outbox.empty()) return;
            std::string message = std::move(outbox.front());
            outbox.pop_front();
            guard.unlock();
            std::size_t written = 0;
            while (written < message.size()) {
                const ssize_t n = write(toBrowser, message.data() + written, message.size() - written);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                written += static_cast<std::size_t>(n);
            }
            guard.lock();
            if (written < message.size()) {
                // The reader sees the end of the pipe and reports why; what is queued is dropped.
                outbox.clear();
                timespec now{};
                while (sigtimedwait(&pipeSignal, nullptr, &now) > 0) {
                }
            }
        }
    }

    void Read() {
        std::string buffer;
        std::vector<char> chunk(1 << 16);
        std::string why;
        for (;;) {
            const ssize_t n = read(fromBrowser, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::size_t start = buffer.size();
            buffer.append(chunk.data(), static_cast<std::size_t>(n));
            std::size_t from = 0;
            for (std::size_t end; (end = buffer.find('\0', start)) != std::string::npos; start = from = end + 1)
                Dispatch(std::string_view(buffer).substr(from, end - from));
            buffer.erase(0, from);
            if (buffer.size() > kMaxMessageBytes) {
                why = "sent a message past " + std::to_string(kMaxMessageBytes >> 20) + " MiB";
                kill(pid, SIGKILL);
                break;
            }
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (why.empty()) why = DescribeExit(status);
        std::unordered_map<std::uint64_t, Reply> orphans;
        bool closing = false;
        {
            std::lock_guard guard(lock);
            closing = closed;
            gone = true;
            goneWhy = "the browser " + why;
            orphans.swap(waiting);
        }
        changed.notify_all();
        for (auto& [id, reply] : orphans)
            if (reply) reply(nlohmann::json(), goneWhy);
        // Only an exit nobody asked for is news.
        if (onExit && !closing) onExit(goneWhy);
    }

    void Dispatch(std::string_view text) {
        const auto message = nlohmann::json::parse(text, nullptr, false);
        if (!message.is_object()) return;
        const std::string session = message.value("sessionId", std::string());
        if (const auto id = message.find("id"); id != message.end() && id->is_number_unsigned()) {
            Reply reply;
            {
                std::lock_guard guard(lock);
                const auto found = waiting.find(id->get<std::uint64_t>());
                if (found == waiting.end()) return;
                reply = std::move(found->second);
                waiting.erase(found);
            }
            if (!reply) return;
            if (const auto error = message.find("error"); error != message.end())
                reply(nlohmann::json(), error->is_object() ? error->value("message", error->dump()) : error->dump());
            else
                reply(message.contains("result") ? message["result"] : nlohmann::json::object(), std::string());
            return;
        }
        if (const auto method = message.find("method"); method != message.end() && method->is_string() && onEvent)
            onEvent(method->get<std::string>(), message.contains("params") ? message["params"] : nlohmann::json::object(),
                    session);
    }

    void Send(std::string_view method, const nlohmann::json& params, const std::string& sessionId, Reply reply) {
        std::string failure;
        {
            std::lock_guard guard(lock);
            if (gone || closed) {
                failure = gone ? goneWhy : "the browser is closed";
            } else {
                const std::uint64_t id = nextId++;
                nlohmann::json message{{"id", id}, {"method", method}, {"params", params}};
                if (!sessionId.empty()) message["sessionId"] = sessionId;
                outbox.push_back(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\0');
                waiting.emplace(id, std::move(reply));
            }
        }
        if (!failure.empty()) {
            if (reply) reply(nlohmann::json(), failure);
            return;
        }
        changed.notify_all();
    }

    void Close(std::chrono::milliseconds grace) {
        {
            std::lock_guard guard(lock);
            if (closed) return;
        }
        if (pid > 0) {
            Send("Browser.close", nlohmann::json::object(), {}, {});
            std::unique_lock guard(lock);
            closed = true;
            if (!changed.wait_for(guard, grace, [this] { return gone; })) kill(-pid, SIGKILL);
        }
        {
            std::lock_guard guard(lock);
            closed = true;
            writerStopping = true;
        }
        changed.notify_all();
        if (reader.joinable()) reader.join();
        if (writer.joinable()) writer.join();
        if (toBrowser >= 0) close(toBrowser);
        if (fromBrowser >= 0) close(fromBrowser);
        toBrowser = fromBrowser = -1;
        if (!profile.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(profile, ignored);
        }
    }
};

DevToolsBrowser::DevToolsBrowser(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DevToolsBrowser::~DevToolsBrowser() { Close(); }

std::shared_ptr<DevToolsBrowser> DevToolsBrowser::Launch(const BrowserOptions& options, EventHandler onEvent,
                                                         ExitHandler onExit) {
    if (access(options.executable.c_str(), X_OK) != 0)
        throw BrowserUnavailable(options.executable.string() + " is not installed");
    if (options.profileParent.empty()) throw BrowserUnavailable("no directory for the browser's profile");
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->onEvent = std::move(onEvent);
    impl->onExit = std::move(onExit);
    std::shared_ptr<DevToolsBrowser> browser(new DevToolsBrowser(std::move(impl)));
    try {
        browser->impl_->Start();
    } catch (const std::filesystem::filesystem_error& error) {
        throw BrowserUnavailable(std::string("cannot make a browser profile: ") + error.what());
    }
    return browser;
}

void DevToolsBrowser::Send(std::string_view method, const nlohmann::json& params, const std::string& sessionId,
                           Reply reply) {
    impl_->Send(method, params, sessionId, std::move(reply));
}

bool DevToolsBrowser::Alive() const {
    std::lock_guard guard(impl_->lock);
    return !impl_->gone && !impl_->closed;
}

void DevToolsBrowser::Close(std::chrono::milliseconds grace) {
    if (impl_) impl_->Close(grace);
}

}  // namespace platform::chromium
