// `tarvo-backend serve` as a process of its own, for what only a real process shows: signals,
// the drain, the exit status. Its standard error goes to a file the test can read.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/testing/child_process.hpp"

namespace backend_test {

class ServiceProcess {
public:
    // Starts the service on a loopback port of the system's choice and waits for its address.
    ServiceProcess(const std::filesystem::path& dataDirectory, const std::vector<std::string>& serveOptions)
        : log_(dataDirectory.parent_path() / (dataDirectory.filename().string() + "-service.log")),
          process_(TARVO_BACKEND_BINARY, Arguments(dataDirectory, serveOptions), log_) {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline &&
               process_.ReadSome(out, std::chrono::milliseconds(100))) {
        }
        const std::string line = out.substr(0, out.find('\n'));
        if (const auto colon = line.rfind(':'); colon != std::string::npos && line.find("serving") != std::string::npos)
            port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    }

    // 0 when it did not start.
    std::uint16_t port() const { return port_; }
    void Signal(int signal) { process_.Signal(signal); }
    // The exit status, or none when it is still running after `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit) { return process_.Wait(limit); }
    std::string Log() const {
        std::ifstream in(log_);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    static std::vector<std::string> Arguments(const std::filesystem::path& dataDirectory,
                                              const std::vector<std::string>& serveOptions) {
        std::vector<std::string> arguments = {"--data-dir", dataDirectory.string(), "serve", "--port", "0"};
        arguments.insert(arguments.end(), serveOptions.begin(), serveOptions.end());
        return arguments;
    }

    std::filesystem::path log_;
    engine::testing::RunningChild process_;
    std::uint16_t port_ = 0;
};

}  // namespace backend_test
