// A request as the endpoints see it and the answer they give, apart from the transport.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace backend {

struct Request {
    Request() = default;
    Request(std::string method, std::string target, std::string authorization = {}, std::string contentType = {},
            std::string body = {}, std::string cookie = {}, std::string client = {})
        : method(std::move(method)),
          target(std::move(target)),
          authorization(std::move(authorization)),
          contentType(std::move(contentType)),
          body(std::move(body)),
          cookie(std::move(cookie)),
          client(std::move(client)) {}

    std::string method;  // "GET", "POST", ...
    std::string target;  // path and query, as sent
    std::string authorization;
    std::string contentType;
    std::string body;
    std::string cookie;  // the Cookie header
    std::string client;  // the client's address, as the transport trusts it
    // The conditional and ranged parts of a GET (downloadable content).
    std::string range{};
    std::string ifRange{};
    std::string ifNoneMatch{};
};

// An open file descriptor, closed when the last holder lets go.
class OpenFile {
public:
    explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// A body read from disk while it is sent: `length` bytes from `offset`.
struct FilePart {
    std::shared_ptr<const OpenFile> file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string problem;  // why a request was refused, for the service's log; never a secret
    std::optional<FilePart> file;  // sent instead of `body`
    std::uint64_t BodyBytes() const { return file ? file->length : body.size(); }
};

// A refusal: `{"error": problem}` with the status. Never throws, whatever bytes `problem` holds.
Answer ErrorAnswer(int status, std::string problem);
// A 405 naming the methods the path takes ("GET, HEAD") in its Allow header.
Answer MethodNotAllowed(std::string allowed);

}  // namespace backend
