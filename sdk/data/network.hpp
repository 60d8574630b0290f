// The SDK's thin HTTP layer: a plain GET and a form POST on the engine's request facility,
// and a JSON GET that completes with a typed record. No retries and no time-outs of its
// own; callers decide what a failure means.
#pragma once

#include <optional>
#include <string>

#include "engine/core/async.hpp"
#include "engine/net/json_client.hpp"
#include "engine/net/web_request.hpp"
#include "sdk/data/json_members.hpp"

namespace Tarvo::Core::DataManagement {

// Accepts a server certificate exactly when the standard chain and host-name validation does.
class CertificateHandlerImpl final : public engine::CertificateHandler {
public:
    bool ValidateCertificate(bool standardVerdict, const std::string& certificatePem) const override;
};

class Network {
public:
    using Form = engine::WebForm;

    // Already sent; wait for it from a routine and read its error, status and body.
    static engine::WebRequest GET(const std::string& url);
    static engine::WebRequest POST(const std::string& url, const Form& form);

    // Completes with a T read from the JSON body (none for a JSON null), or fails: on a
    // transport error, a status of 400 or above (the body is not read), or a body that is
    // not JSON or does not fit T. A non-empty `token` is sent as "Authorization: Bearer ...".
    // T lists its members with TARVO_JSON_MEMBERS.
    template <class T>
    static engine::AsyncResult<std::optional<T>> GETAsync(const std::string& url, const std::string& token = {}) {
        engine::AsyncResult<std::optional<T>> task;
        engine::GetJson(url, AuthorizationHeaders(token))
            .Then([task](const engine::AsyncResult<nlohmann::json>& done) mutable {
                if (done.Failed()) {
                    task.SetError(done.Error());
                    return;
                }
                if (done.Value().is_null()) {
                    task.SetValue(std::nullopt);
                    return;
                }
                try {
                    task.SetValue(std::optional<T>(done.Value().template get<T>()));
                } catch (const std::exception& error) {
                    task.SetError(std::string("The response does not fit the expected record: ") + error.what());
                }
            });
        return task;
    }

private:
    static engine::HttpHeaders AuthorizationHeaders(const std::string& token);
};

}  // namespace Tarvo::Core::DataManagement
