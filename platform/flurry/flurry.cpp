#include "platform/flurry/flurry.hpp"

#include <algorithm>
#include <memory>

#include "engine/analytics/event_channel.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/log.hpp"

namespace platform::flurry {
namespace {

struct Agent {
    bool built = false;
    bool logEnabled = true;
    bool reportedUnbuilt = false;
    std::string versionName;
    std::map<std::string, std::string> userProperties;
    std::vector<std::string> runningTimed;
    std::vector<std::string> calls;
    std::unique_ptr<engine::analytics::EventChannel> channel;
};

Agent& TheAgent() { return engine::AppState<Agent>(); }

std::string Describe(const EventParameters& parameters) {
    std::string text = "{";
    for (const auto& [key, value] : parameters) {
        if (text.size() > 1) text += ", ";
        text += key + "=" + value;
    }
    return text + "}";
}

// A long session must not grow the trace without end: past this it stops recording.
constexpr std::size_t kMaxTracedCalls = 10000;

void Trace(std::string call) {
    auto& calls = TheAgent().calls;
    if (calls.size() < kMaxTracedCalls) calls.push_back(std::move(call));
}

// False, with the one line that says so, while no agent runs.
bool Sending() {
    auto& agent = TheAgent();
    if (agent.built) return true;
    if (!agent.reportedUnbuilt)
        engine::Debug::Log("Flurry >> no agent was built with an API key: events are not sent");
    agent.reportedUnbuilt = true;
    return false;
}

void Record(const std::string& name, const EventParameters& parameters, engine::analytics::EventKind kind) {
    if (!Sending()) return;
    engine::analytics::EventParameters pairs(parameters.begin(), parameters.end());
    TheAgent().channel->Record(name, pairs, kind);
}

}  // namespace

Flurry::Builder& Flurry::Builder::WithLogEnabled(bool enabled) {
    logEnabled_ = enabled;
    return *this;
}

void Flurry::Builder::Build(const std::string& apiKey) {
    auto& agent = TheAgent();
    // The key is the application's own: it never goes into the log or the trace.
    Trace(apiKey.empty() ? "Build (no key)" : "Build");
    if (agent.built) return;
    if (apiKey.empty()) {
        Sending();
        return;
    }
    agent.built = true;
    agent.logEnabled = logEnabled_;
    agent.channel = std::make_unique<engine::analytics::EventChannel>("flurry");
    agent.channel->SetApiKey(apiKey);
    if (!agent.versionName.empty()) agent.channel->SetAppVersion(agent.versionName);
    if (agent.logEnabled) engine::Debug::Log("Flurry >> agent started, session " + agent.channel->session());
}

bool Flurry::IsBuilt() { return TheAgent().built; }

void Flurry::SetVersionName(const std::string& versionName) {
    Trace("SetVersionName " + versionName);
    auto& agent = TheAgent();
    agent.versionName = versionName;
    if (agent.channel) agent.channel->SetAppVersion(versionName);
}

void Flurry::UserProperties::Add(const std::string& name, const std::string& value) {
    Trace("UserProperties.Add " + name + "=" + value);
    TheAgent().userProperties[name] = value;
}

const std::string* Flurry::UserProperties::Get(const std::string& name) {
    const auto& properties = TheAgent().userProperties;
    const auto found = properties.find(name);
    return found == properties.end() ? nullptr : &found->second;
}

void Flurry::LogEvent(const std::string& name) { LogEvent(name, EventParameters{}, false); }

void Flurry::LogEvent(const std::string& name, const EventParameters& parameters) {
    LogEvent(name, parameters, false);
}

void Flurry::LogEvent(const std::string& name, bool timed) { LogEvent(name, EventParameters{}, timed); }

void Flurry::LogEvent(const std::string& name, const EventParameters& parameters, bool timed) {
    Trace(std::string(timed ? "LogTimedEvent " : "LogEvent ") + name + " " + Describe(parameters));
    if (timed && Sending()) {
        auto& running = TheAgent().runningTimed;
        if (std::find(running.begin(), running.end(), name) == running.end()) running.push_back(name);
    }
    Record(name, parameters, timed ? engine::analytics::EventKind::Timed : engine::analytics::EventKind::Event);
}

void Flurry::EndTimedEvent(const std::string& name) {
    Trace("EndTimedEvent " + name);
    auto& running = TheAgent().runningTimed;
    const auto found = std::find(running.begin(), running.end(), name);
    if (found == running.end()) return;
    running.erase(found);
    Record(name, {}, engine::analytics::EventKind::End);
}

const std::vector<std::string>& Flurry::Calls() { return TheAgent().calls; }

}  // namespace platform::flurry
