// A request as the endpoints see it and the answer they give, apart from the transport.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace backend {

struct Request {
    std::string method;  // "GET", "POST", ...
    std::string target;  // path and query, as sent
    std::string authorization;
    std::string contentType;
    std::string body;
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
