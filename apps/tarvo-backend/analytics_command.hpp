// `tarvo-backend analytics`: the providers' stored events, the last N of them or a summary
// per day and event.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>

#include "backend/storage.hpp"

class AnalyticsCommand {
public:
    explicit AnalyticsCommand(CLI::App& cli);

    bool Chosen() const { return static_cast<bool>(*command_); }
    void Run(backend::Storage& storage, std::ostream& out) const;

private:
    CLI::App* command_;
    int last_ = 0;
    bool summary_ = false;
};
