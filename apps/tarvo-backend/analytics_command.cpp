#include "apps/tarvo-backend/analytics_command.hpp"

#include "backend/analytics_report.hpp"

AnalyticsCommand::AnalyticsCommand(CLI::App& cli)
    : command_(cli.add_subcommand("analytics", "Print the analytics providers' stored events")) {
    auto* last = command_->add_option("--last", last_, "The last N events by time, one line each, oldest first")
                     ->check(CLI::Range(1, 1000000));
    auto* summary = command_->add_flag("--summary", summary_, "Counts per day and event name");
    last->excludes(summary);
    command_->require_option(1);
}

void AnalyticsCommand::Run(backend::Storage& storage, std::ostream& out) const {
    if (summary_)
        backend::PrintAnalyticsSummary(storage.AnalyticsSummary(), out);
    else
        backend::PrintAnalyticsEvents(storage.LastAnalyticsEvents(last_), out);
}
