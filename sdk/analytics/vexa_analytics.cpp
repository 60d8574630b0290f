#include "sdk/analytics/vexa_analytics.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/assets/bounded_json.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/system_info.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/data/network.hpp"
#include "sdk/data/secure_address.hpp"

namespace Tarvo::Core::Utils {
namespace {

using nlohmann::json;

constexpr const char* kLogPrefix = "VexaAnalytics >> ";
// The backend's answer to a log for a session it does not know.
constexpr long kUnknownSession = 404;

struct VexaState {
    std::optional<std::string> sessionId;
    // Session requests on the way; sends started meanwhile wait for them instead of opening
    // a session each.
    int opening = 0;
    bool saidNotConfigured = false;
};

VexaState& State() { return engine::AppState<VexaState>(); }

bool HasSession() {
    const auto& session = State().sessionId;
    return session && !session->empty();
}

// A build that names no backend has nowhere to send to: it says so once and sends nothing.
bool BackendConfigured() {
    if (!CoreConfig::InstanceBackendUrl().empty()) return true;
    if (!State().saidNotConfigured) {
        State().saidNotConfigured = true;
        engine::Debug::Log(std::string(kLogPrefix) +
                           "No backend is configured (BackendUrl is empty): no event documents are sent");
    }
    return false;
}

// The endpoint for `operation`; none, with an error line, when the address could carry the
// device identifier in the clear to another machine.
std::optional<std::string> EndpointFor(const char* operation) {
    const std::string url = CoreConfig::InstanceBackendUrl() + VexaAnalytics::kEndpointPath + "?op=" + operation;
    if (DataManagement::IsSecureOrLoopbackUrl(url)) return url;
    engine::Debug::LogError(std::string(kLogPrefix) + "The backend address is neither https nor this machine: " + url);
    return std::nullopt;
}

// The identifier in a session answer. A missing, null or empty "session_id" is no session:
// kept as text, every later send would go to a session that does not exist.
std::optional<std::string> SessionIdOf(const std::string& body) {
    const json answer = engine::ParseBoundedJson(body);
    if (!answer.is_object()) throw std::runtime_error("The session answer is not a JSON object");
    const auto member = answer.find("session_id");
    if (member == answer.end() || member->is_null()) throw std::runtime_error("The session answer has no session_id");
    std::string id;
    if (member->is_string())
        id = member->get<std::string>();
    else if (member->is_number())
        id = member->dump();
    else
        throw std::runtime_error("The session answer's session_id is not text");
    if (id.empty()) throw std::runtime_error("The session answer's session_id is empty");
    return id;
}

struct OpeningFlag {
    OpeningFlag() { ++State().opening; }
    ~OpeningFlag() { --State().opening; }
    OpeningFlag(const OpeningFlag&) = delete;
    OpeningFlag& operator=(const OpeningFlag&) = delete;
};

}  // namespace

const std::optional<std::string>& VexaAnalytics::sessionId() { return State().sessionId; }

engine::Routine VexaAnalytics::Init() {
    if (!BackendConfigured()) co_return;
    const OpeningFlag opening;
    const auto url = EndpointFor("init");
    if (!url) co_return;
    DataManagement::Network::Form form;
    form.AddField("version", "1");
    form.AddField("platform", CoreConfig::InstancePlatformName());
    form.AddField("device", engine::SystemInfo::deviceModel());
    form.AddField("device_id", engine::SystemInfo::deviceUniqueIdentifier());
    form.AddField("project_id", engine::Application::identifier());
    form.AddField("project_version", engine::Application::version());
    const engine::WebRequest request = DataManagement::Network::POST(*url, form);
    co_yield request;
    if (const auto error = request.error()) {
        engine::Debug::Log(std::string(kLogPrefix) + *error);
        co_return;
    }
    try {
        State().sessionId = SessionIdOf(request.text());
    } catch (const std::exception& error) {
        engine::Debug::LogException(error);
    }
}

engine::Routine VexaAnalytics::LogAsync(json data) {
    if (!BackendConfigured()) co_return;
    if (!HasSession()) {
        if (State().opening > 0) {
            const engine::WaitWhile opened{[] { return State().opening > 0; }};
            co_yield opened;
        } else {
            engine::Routine init = Init();
            co_yield init;
        }
    }
    if (!HasSession()) {
        engine::Debug::LogError("Failed to get session id");
        co_return;
    }
    const auto url = EndpointFor("log");
    if (!url) co_return;
    const std::string session = *State().sessionId;
    DataManagement::Network::Form form;
    form.AddField("session_id", session);
    form.AddField("events_data", data.dump(-1, ' ', false, json::error_handler_t::replace));
    const engine::WebRequest request = DataManagement::Network::POST(*url, form);
    co_yield request;
    const auto error = request.error();
    if (!error) co_return;
    engine::Debug::LogError(std::string(kLogPrefix) + *error);
    // Without this, a session the backend has lost would swallow every send to the end of the
    // process; a session opened meanwhile by another send is kept.
    if (request.responseCode() == kUnknownSession && State().sessionId == session) {
        engine::Debug::Log(std::string(kLogPrefix) + "The backend does not know the session; the next send opens one");
        State().sessionId.reset();
    }
}

void VexaAnalytics::RegisterWithInspector(TarvoManager& manager) {
    engine::Inspector::Register(manager, "VexaAnalytics")
        .OperationString("LogAsync", "Sends the JSON object DOCUMENT to the backend's analytics endpoint",
                         [&manager](const std::string& document) {
                             json data = engine::ParseBoundedJson(document);
                             if (!data.is_object())
                                 throw std::invalid_argument(R"(LogAsync expects a JSON object, e.g. {"k": 1})");
                             manager.StartRoutine(LogAsync(std::move(data)));
                         })
        .Field("sessionId", "The analytics session's identifier, or (none)",
               [] { return sessionId().value_or("(none)"); });
}

}  // namespace Tarvo::Core::Utils
