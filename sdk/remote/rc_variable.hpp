// Typed remote variables: declared once by key, read with a default. A variable answers the
// default until the remote source has sent a value for its key, and that value from then on.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/app_state.hpp"
#include "sdk/remote/remote_config_core.hpp"
#include "sdk/utils/i_data_source.hpp"

namespace Tarvo::RemoteConfiguration {

// The value types a remote variable can have.
template <class T>
concept RemoteValue =
    std::same_as<T, std::int32_t> || std::same_as<T, bool> || std::same_as<T, std::string> || std::same_as<T, double> ||
    std::same_as<T, float> || std::same_as<T, std::int64_t> || std::same_as<T, nlohmann::json>;

namespace detail {
// The source's typed read for each value type, with the neutral default; none only for a
// JSON node that cannot be read.
std::optional<std::int32_t> Read(const Core::DataManagement::IDataSource& source, std::string_view key,
                                 const std::int32_t*);
std::optional<bool> Read(const Core::DataManagement::IDataSource& source, std::string_view key, const bool*);
std::optional<std::string> Read(const Core::DataManagement::IDataSource& source, std::string_view key,
                                const std::string*);
std::optional<double> Read(const Core::DataManagement::IDataSource& source, std::string_view key, const double*);
std::optional<float> Read(const Core::DataManagement::IDataSource& source, std::string_view key, const float*);
std::optional<std::int64_t> Read(const Core::DataManagement::IDataSource& source, std::string_view key,
                                 const std::int64_t*);
std::optional<nlohmann::json> Read(const Core::DataManagement::IDataSource& source, std::string_view key,
                                   const nlohmann::json*);

// "Refreshed RC : NAME = VALUE", booleans as "True" / "False".
void LogRefreshed(std::string_view name, std::int32_t value);
void LogRefreshed(std::string_view name, bool value);
void LogRefreshed(std::string_view name, const std::string& value);
void LogRefreshed(std::string_view name, double value);
void LogRefreshed(std::string_view name, float value);
void LogRefreshed(std::string_view name, std::int64_t value);
void LogRefreshed(std::string_view name, const nlohmann::json& value);
}  // namespace detail

template <RemoteValue T>
class RC_Variable {
public:
    // The variable of that name for T, created (and filled, when values are already there)
    // on first request; it lives as long as the application.
    static RC_Variable& Get(const std::string& name) {
        auto& variables = engine::AppState<Variables>().byName;
        if (const auto it = variables.find(name); it != variables.end()) return *it->second;
        auto& variable = *variables.emplace(name, std::unique_ptr<RC_Variable>(new RC_Variable(name))).first->second;
        Core::Modules::RemoteConfig_Core::RegisterConfigUpdateListener(
            [&variable](const Core::DataManagement::IDataSource& source) { variable.Refresh(source); });
        return variable;
    }

    T Value(T defValue) const { return isRefreshed_ ? cachedValue_ : defValue; }
    bool IsRefreshed() const { return isRefreshed_; }
    const std::string& Name() const { return name_; }

    RC_Variable(const RC_Variable&) = delete;
    RC_Variable& operator=(const RC_Variable&) = delete;

private:
    struct Variables {
        std::map<std::string, std::unique_ptr<RC_Variable>, std::less<>> byName;
    };

    explicit RC_Variable(std::string name) : name_(std::move(name)) {}

    void Refresh(const Core::DataManagement::IDataSource& source) {
        if (!source.HasKey(name_)) return;
        if (auto value = detail::Read(source, name_, static_cast<const T*>(nullptr))) {
            cachedValue_ = std::move(*value);
            isRefreshed_ = true;
        }
        if (isRefreshed_) detail::LogRefreshed(name_, cachedValue_);
    }

    std::string name_;
    bool isRefreshed_ = false;
    T cachedValue_{};
};

}  // namespace Tarvo::RemoteConfiguration
