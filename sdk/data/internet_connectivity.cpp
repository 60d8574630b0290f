#include "sdk/data/internet_connectivity.hpp"

#include "engine/core/app_state.hpp"
#include "engine/core/log.hpp"
#include "engine/net/web_request.hpp"

namespace Tarvo::Core::Utils {
namespace {

struct Connectivity {
    bool connected = false;
};

}  // namespace

bool InternetConnectivity::IsConnected() { return engine::AppState<Connectivity>().connected; }

engine::Routine InternetConnectivity::CheckInternetConnection(engine::Behaviour& host, std::string target) {
    if (target.empty()) {
        engine::Debug::Log("InternetConnectivity >> No connectivity probe is configured (ConnectivityProbeUrl is "
                           "empty): the device counts as offline");
        co_return;
    }
    co_yield engine::WaitForSecondsRealtime{1};
    for (;;) {
        if (IsConnected()) co_yield engine::WaitForSecondsRealtime{TimeToCheckInSeconds};
        if (engine::WebRequests::Offline()) {
            // Every request fails at once without a network: the answer is known, no probe is sent.
            engine::AppState<Connectivity>().connected = false;
            co_yield engine::WaitForSecondsRealtime{1};
            continue;
        }
        engine::WebRequestOptions options;
        options.timeoutSeconds = ProbeTimeoutSeconds;
        options.connectTimeoutSeconds = ProbeTimeoutSeconds;
        options.owner = &host;
        {
            const engine::WebRequest probe = engine::WebRequest::Head(target, std::move(options));
            co_yield probe;
            engine::AppState<Connectivity>().connected = !probe.error();
        }
        co_yield engine::WaitForSecondsRealtime{1};
    }
}

}  // namespace Tarvo::Core::Utils
