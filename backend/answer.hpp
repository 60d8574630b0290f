// A request as the endpoints see it and the answer they give, apart from the transport.
#pragma once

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
};

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string problem;  // why a request was refused, for the service's log; never a secret
};

// A refusal: `{"error": problem}` with the status. Never throws, whatever bytes `problem` holds.
Answer ErrorAnswer(int status, std::string problem);
// A 405 naming the methods the path takes ("GET, HEAD") in its Allow header.
Answer MethodNotAllowed(std::string allowed);

}  // namespace backend
