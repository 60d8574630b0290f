// The HTTP client for JSON: a GET whose body is read as one JSON value.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/async.hpp"
#include "engine/net/web_request.hpp"

namespace engine {

// Sent with the content type "application/json" and `headers`. Fails on a transport error,
// on a status of 400 or above (the body is then not read) and on a body that is not JSON.
AsyncResult<nlohmann::json> GetJson(std::string url, HttpHeaders headers = {}, WebRequestOptions options = {});

}  // namespace engine
