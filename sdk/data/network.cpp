/*
 * Sends the SDK's requests through the engine's facility and hands them back already running; GET
 * adds a certificate handler that returns the standard verdict unchanged.
 */
#include "sdk/data/network.hpp"

#include <memory>

namespace Tarvo::Core::DataManagement {

bool CertificateHandlerImpl::ValidateCertificate(bool standardVerdict, const std::string&) const {
    return standardVerdict;
}

engine::WebRequest Network::GET(const std::string& url) {
    engine::WebRequestOptions options;
    options.certificateHandler = std::make_shared<CertificateHandlerImpl>();
    return engine::WebRequest::Get(url, std::move(options));
}

engine::WebRequest Network::POST(const std::string& url, const Form& form) {
    return engine::WebRequest::Post(url, form);
}

engine::HttpHeaders Network::AuthorizationHeaders(const std::string& token) {
    // With no token the header is left out, rather than sent as "Bearer " with nothing after it.
    if (token.empty()) return {};
    return {{"Authorization", "Bearer " + token}};
}

}  // namespace Tarvo::Core::DataManagement
