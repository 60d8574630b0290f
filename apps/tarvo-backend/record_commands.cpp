// sessions / events / requests: what the games sent, one JSON line each.
#include <iostream>
#include <nlohmann/json.hpp>

#include "apps/tarvo-backend/command_line.hpp"

namespace tarvo_backend {
namespace {

std::string Line(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void AddRecordCommands(CommandLine& commands) {
    auto sessionId = std::make_shared<std::string>();
    auto* events = commands.app().add_subcommand("events", "Print a session's event documents, one JSON line each");
    events->add_option("--session", *sessionId, "Session identifier (sessions lists them)")->required();
    commands.Add(events, [&commands, sessionId] {
        const auto storage = commands.OpenForReading();
        if (!storage->FindSession(*sessionId))
            throw CommandError("no session \"" + *sessionId + "\" (sessions lists the last ones)");
        for (const auto& document : storage->Events(*sessionId)) std::cout << document << "\n";
    });

    auto sessionCount = std::make_shared<int>(10);
    auto* sessions = commands.app().add_subcommand("sessions", "Print the last analytics sessions, one JSON line each");
    sessions->add_option("--last", *sessionCount, "How many")->check(CLI::Range(1, 100000))->capture_default_str();
    commands.Add(sessions, [&commands, sessionCount] {
        for (const auto& session : commands.OpenForReading()->LastSessions(*sessionCount))
            std::cout << Line({{"id", session.id},
                               {"created", session.created},
                               {"project_id", session.info.projectId},
                               {"project_version", session.info.projectVersion},
                               {"platform", session.info.platform},
                               {"device", session.info.device},
                               {"version", session.info.version},
                               {"events", session.events},
                               {"last_event", session.lastEvent}})
                      << "\n";
    });

    auto requestCount = std::make_shared<int>(10);
    auto* requests = commands.app().add_subcommand("requests", "Print recent requests, one JSON line each");
    requests->add_option("--last", *requestCount, "How many")->check(CLI::Range(1, 10000))->capture_default_str();
    commands.Add(requests, [&commands, requestCount] {
        for (const auto& entry : commands.OpenForReading()->LastRequests(*requestCount))
            std::cout << Line({{"time", entry.time},
                               {"method", entry.method},
                               {"target", entry.target},
                               {"status", entry.status},
                               {"fields", entry.fields},
                               {"device_id", entry.deviceId},
                               {"user_id", entry.userId}})
                      << "\n";
    });
}

}  // namespace tarvo_backend
