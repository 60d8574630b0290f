// Event documents to the maker's own analytics endpoint on the backend. The first send of a
// process opens a session (a description of the application and the device); every send
// carries the session's identifier with the document. Nothing is queued or retried.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "engine/core/routine.hpp"

namespace Tarvo {
class TarvoManager;
}

namespace Tarvo::Core::Utils {

class VexaAnalytics {
public:
    static constexpr const char* kEndpointPath = "/amazon_rtn/tarvo_analytics.php";

    // The identifier the backend gave this process's session; none until one is open.
    static const std::optional<std::string>& sessionId();

    // Opens a session; a failure is a log line and leaves the session as it was.
    static engine::Routine Init();
    // Sends the event document `data` (a JSON object), opening a session first when there is
    // none. Run it on a host that outlives the scene, such as the SDK manager.
    static engine::Routine LogAsync(nlohmann::json data);

    // "VexaAnalytics.LogAsync DOCUMENT" and "VexaAnalytics.sessionId" for scripts.
    static void RegisterWithInspector(TarvoManager& manager);
};

}  // namespace Tarvo::Core::Utils
