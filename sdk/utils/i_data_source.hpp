// The read interface of a typed key-value source. Every getter answers `defValue` when the
// key is absent or its value cannot be read as the requested type.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Tarvo::Core::DataManagement {

class IDataSource {
public:
    virtual ~IDataSource() = default;

    virtual bool HasKey(std::string_view key) const = 0;
    virtual bool GetBool(std::string_view key, bool defValue) const = 0;
    virtual std::int32_t GetInt(std::string_view key, std::int32_t defValue) const = 0;
    virtual std::int64_t GetLong(std::string_view key, std::int64_t defValue) const = 0;
    virtual float GetFloat(std::string_view key, float defValue) const = 0;
    virtual double GetDouble(std::string_view key, double defValue) const = 0;
    virtual std::string GetString(std::string_view key, std::string_view defValue) const = 0;
    // The value (or `defValue`, JSON text) parsed as JSON; none, with a logged error, when
    // that text is not JSON.
    virtual std::optional<nlohmann::json> GetJsonNode(std::string_view key, std::string_view defValue) const = 0;
};

}  // namespace Tarvo::Core::DataManagement
