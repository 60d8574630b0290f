#include "backend/answer.hpp"

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace backend {

OpenFile::~OpenFile() {
    if (descriptor_ >= 0) close(descriptor_);
}

Answer ErrorAnswer(int status, std::string problem) {
    Answer answer;
    answer.status = status;
    // A problem may quote what a client sent, which need not be UTF-8.
    answer.body = nlohmann::json{{"error", problem}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    answer.problem = std::move(problem);
    return answer;
}

Answer MethodNotAllowed(std::string allowed) {
    auto answer = ErrorAnswer(405, "method not allowed (" + allowed + ")");
    answer.headers.emplace_back("Allow", std::move(allowed));
    return answer;
}

}  // namespace backend
