// Requests to the maker's backend. Every request is a form post of the same default
// parameters (the application, the device and the player) plus the device's time zone. At
// start-up the pre-configuration answer is fetched once; the configurations it names are
// fetched after it. Routines run on the SDK manager, so they outlive scene changes, and
// every callback runs on the main thread exactly once per request.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "engine/net/web_request.hpp"

namespace Tarvo::Core::Utils {

// Built from the pre-configuration answer, or from nothing.
struct PreConfigMetadata {
    bool enableVfr = false;
    bool disableBrightData = false;
    bool disablePromo = false;
    std::string country = "UNKNOWN";
    std::optional<std::string> adConfigUrl;
    std::optional<std::string> vexaAdConfigUrl;

    // Flags read JSON booleans, the strings "true"/"false" and the numbers 1/0; a member of
    // another type keeps its default, and one error line names every such member.
    static PreConfigMetadata FromAnswer(const nlohmann::json* answer);
};

class CindraUtils {
public:
    using Form = engine::WebForm;
    // The root node of the parsed answer, valid during the call; none on any failure.
    using JsonCallback = std::function<void(const nlohmann::json* root)>;

    static constexpr const char* kPreConfigPath = "/default/getPreConfigMetadata";

    static CindraUtils& Instance();
    static bool IsInitialized();
    // None until the pre-configuration request has finished.
    static const std::optional<PreConfigMetadata>& preConfigMetadata();

    // Starts the pre-configuration request, once per run.
    static void Init();
    // After the pre-configuration answer: the configuration at its "ad_config_url" /
    // "house_ad_config_url", posted with the form as it is at the time of this call.
    static void GetAdConfig(JsonCallback callback);
    static void GetHouseAdConfig(JsonCallback callback);
    // The default form, "timezone", then `parameters` in order (existing names repeat).
    static void GetJsonResponse(const std::string& url,
                                const std::optional<std::map<std::string, std::string>>& parameters,
                                JsonCallback callback);
    // Appends the 26 default fields to `form` (or to a new one) and returns it.
    static Form getDefaultRequestParameters(std::optional<Form> form = std::nullopt);
    static std::string GetTimezone();

private:
    static void GetConfigByKey(const char* key, JsonCallback callback);
    static void RegisterWithInspector();

    bool isInitialized_ = false;
    bool started_ = false;
    std::optional<PreConfigMetadata> preConfigMetadata_;
};

}  // namespace Tarvo::Core::Utils
