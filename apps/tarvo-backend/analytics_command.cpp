// analytics: the providers' stored events, the last N of them, those of one session, or a
// summary per day and event.
#include <iostream>
#include <string>

#include "apps/tarvo-backend/command_line.hpp"
#include "backend/analytics_report.hpp"

namespace tarvo_backend {

void AddAnalyticsCommand(CommandLine& commands) {
    struct Options {
        int last = 0;
        std::string session;
        bool summary = false;
    };
    auto options = std::make_shared<Options>();
    auto* command = commands.app().add_subcommand("analytics", "Print the analytics providers' stored events");
    auto* last = command->add_option("--last", options->last, "The last N events by time, one line each, oldest first")
                     ->check(CLI::Range(1, 1000000));
    auto* session =
        command->add_option("--session", options->session, "Every event of the client's session ID, oldest first");
    auto* summary = command->add_flag("--summary", options->summary, "Counts per day and event name");
    last->excludes(summary)->excludes(session);
    session->excludes(summary);
    command->require_option(1);
    commands.Add(command, [&commands, options] {
        const auto storage = commands.OpenForReading();
        if (options->summary)
            backend::PrintAnalyticsSummary(storage->AnalyticsSummary(), std::cout);
        else if (!options->session.empty())
            backend::PrintAnalyticsEvents(storage->SessionAnalyticsEvents(options->session), std::cout);
        else
            backend::PrintAnalyticsEvents(storage->LastAnalyticsEvents(options->last), std::cout);
    });
}

}  // namespace tarvo_backend
