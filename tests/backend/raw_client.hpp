// A client that speaks raw bytes over loopback TCP, for the transport's tests: slow, silent,
// malformed or oversized on purpose.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace backend_test {

class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // One answer's bytes: its header and as much body as Content-Length says; none when the
    // connection ends or nothing complete arrives within `limit`.
    // Whether nothing of an answer has arrived (a keep-alive connection the server closed as idle).
    bool ReceivedNothing() const { return pending_.empty(); }
    std::optional<std::string> ReadAnswer(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const auto end = pending_.find("\r\n\r\n"); end != std::string::npos) {
                std::size_t length = 0;
                if (const auto at = Lower(pending_.substr(0, end)).find("content-length:"); at != std::string::npos)
                    length = std::stoul(pending_.substr(at + 15));
                if (pending_.size() >= end + 4 + length) {
                    auto answer = pending_.substr(0, end + 4 + length);
                    pending_.erase(0, end + 4 + length);
                    return answer;
                }
            }
            if (!Receive(deadline)) return std::nullopt;
        }
    }

    // True when the service closes the connection within `limit` (whatever it sent first).
    bool ClosedWithin(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Receive(deadline)) {
        }
        return closed_;
    }

    // The status of an answer ("HTTP/1.1 200 OK..." gives 200); 0 for none.
    static int Status(const std::optional<std::string>& answer) {
        if (!answer || answer->size() < 12) return 0;
        return std::stoi(answer->substr(9, 3));
    }

private:
    static std::string Lower(std::string text) {
        for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // False at the deadline or the connection's end.
    bool Receive(std::chrono::steady_clock::time_point deadline) {
        if (closed_) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[16384];
        const auto got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) {
            closed_ = true;
            return false;
        }
        pending_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string pending_;
};

inline std::string HttpGet(std::string_view target, std::string_view extraHeaders = "") {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extraHeaders) + "\r\n";
}

inline std::string HttpPostForm(std::string_view target, std::string_view body, std::string_view extraHeaders = "") {
    return "POST " + std::string(target) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + std::string(extraHeaders) + "\r\n" + std::string(body);
}

}  // namespace backend_test
