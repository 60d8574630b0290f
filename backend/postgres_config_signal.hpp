// PostgreSQL's change signal for the configuration watch: LISTEN on a connection of the
// watch's own, told by the trigger's NOTIFY, which the server sends when the writing
// transaction commits.
#pragma once

#include <memory>
#include <string>

#include "backend/config_watch.hpp"

namespace backend {

// The channel the configuration trigger notifies.
inline constexpr const char* kConfigChannel = "tarvo_config";

std::unique_ptr<ConfigSignal> MakePostgresConfigSignal(const std::string& url);

}  // namespace backend
