#include "engine/net/json_client.hpp"

#include "engine/assets/bounded_json.hpp"

namespace engine {

AsyncResult<nlohmann::json> GetJson(std::string url, HttpHeaders headers, WebRequestOptions options) {
    options.headers.emplace_back("Content-Type", "application/json");
    for (auto& header : headers) options.headers.push_back(std::move(header));
    AsyncResult<nlohmann::json> parsed;
    WebRequest::Get(std::move(url), std::move(options))
        .result()
        .Then([parsed](const AsyncResult<WebResponse>& done) mutable {
            if (done.Failed()) {
                parsed.SetError(done.Error());
                return;
            }
            auto value = ParseBoundedJson(done.Value().body);
            if (value.is_discarded())
                parsed.SetError("The response is not JSON");
            else
                parsed.SetValue(std::move(value));
        });
    return parsed;
}

}  // namespace engine
