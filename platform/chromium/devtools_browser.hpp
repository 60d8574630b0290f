// A headless Chromium driven over its DevTools protocol on a pipe (fds 3 and 4 of the
// child, NUL-separated JSON messages), so no port is opened. Each browser runs on a fresh
// profile that is removed when it closes. Replies and events arrive on the browser's own
// reader thread, in the order the browser sent them.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace platform::chromium {

struct BrowserOptions {
    std::filesystem::path executable = "/usr/bin/chromium";
    // The fresh profile is made inside; created when missing.
    std::filesystem::path profileParent;
    std::vector<std::string> extraArguments;
};

// The browser could not be started (missing, not executable, no profile directory).
class BrowserUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DevToolsBrowser {
public:
    // `result` is the command's result, or null with `error` set (the browser's error, or
    // that the browser went away).
    using Reply = std::function<void(const nlohmann::json& result, const std::string& error)>;
    using EventHandler =
        std::function<void(const std::string& method, const nlohmann::json& params, const std::string& sessionId)>;
    // Called once on the reader thread when the browser is gone, with why.
    using ExitHandler = std::function<void(const std::string& why)>;

    // Starts the browser; throws BrowserUnavailable when it cannot. The handlers run on the
    // reader thread and must not call Close.
    static std::shared_ptr<DevToolsBrowser> Launch(const BrowserOptions& options, EventHandler onEvent,
                                                   ExitHandler onExit = {});
    ~DevToolsBrowser();
    DevToolsBrowser(const DevToolsBrowser&) = delete;
    DevToolsBrowser& operator=(const DevToolsBrowser&) = delete;

    // Queues a command (for a target's session when `sessionId` is not empty); never blocks
    // on the browser. Once the browser is gone the reply comes at once with an error.
    void Send(std::string_view method, const nlohmann::json& params, const std::string& sessionId = {},
              Reply reply = {});
    bool Alive() const;

    // Asks the browser to close, waits up to `grace` for it, then kills what is left of it;
    // removes the profile. Runs once; the destructor calls it.
    void Close(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    struct Impl;
    explicit DevToolsBrowser(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::chromium
