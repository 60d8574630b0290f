/*
 * Supplies the per-type steps of RC_Variable's refresh: Read fetches a value from the source and
 * LogRefreshed reports the value then held. Overload resolution picks the function for the
 * variable's type, so a new value type needs one of each, besides its place in the RemoteValue
 * concept.
 */
#include "sdk/remote/rc_variable.hpp"

#include "engine/core/log.hpp"
#include "sdk/utils/invariant_text.hpp"

namespace Tarvo::RemoteConfiguration::detail {
namespace {

using Core::DataManagement::IDataSource;
namespace Text = Core::Utils::InvariantText;

void Log(std::string_view name, std::string_view value) {
    engine::Debug::Log("Refreshed RC : " + std::string(name) + " = " + std::string(value));
}

}  // namespace

// The unnamed pointer is null and only selects the overload. The 0 does not stand for a missing
// key, since Refresh checks HasKey before it calls Read.
std::optional<std::int32_t> Read(const IDataSource& source, std::string_view key, const std::int32_t*) {
    return source.GetInt(key, 0);
}
std::optional<bool> Read(const IDataSource& source, std::string_view key, const bool*) {
    return source.GetBool(key, false);
}
std::optional<std::string> Read(const IDataSource& source, std::string_view key, const std::string*) {
    return source.GetString(key, "");
}
std::optional<double> Read(const IDataSource& source, std::string_view key, const double*) {
    return source.GetDouble(key, 0);
}
std::optional<float> Read(const IDataSource& source, std::string_view key, const float*) {
    return source.GetFloat(key, 0);
}
std::optional<std::int64_t> Read(const IDataSource& source, std::string_view key, const std::int64_t*) {
    return source.GetLong(key, 0);
}
// When this gives none, Refresh keeps the earlier value, if there is one, and logs that again.
std::optional<nlohmann::json> Read(const IDataSource& source, std::string_view key, const nlohmann::json*) {
    return source.GetJsonNode(key, "");
}

void LogRefreshed(std::string_view name, std::int32_t value) { Log(name, std::to_string(value)); }
// Without this overload a bool would be promoted to int and logged as 1 or 0.
void LogRefreshed(std::string_view name, bool value) { Log(name, Text::FormatBool(value)); }
void LogRefreshed(std::string_view name, const std::string& value) { Log(name, value); }
void LogRefreshed(std::string_view name, double value) { Log(name, Text::FormatDouble(value)); }
void LogRefreshed(std::string_view name, float value) { Log(name, Text::FormatFloat(value)); }
void LogRefreshed(std::string_view name, std::int64_t value) { Log(name, std::to_string(value)); }
void LogRefreshed(std::string_view name, const nlohmann::json& value) { Log(name, value.dump()); }

}  // namespace Tarvo::RemoteConfiguration::detail
