// The engine's persistent preference store seen as a key-value source. 64-bit values live
// in two 32-bit entries, KEY_lowBits and KEY_highBits, and never under KEY itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "sdk/utils/i_data_source.hpp"

namespace Tarvo::Core::DataManagement {

class PlayerPrefsData final : public IDataSource {
public:
    // Becomes the application's shared instance.
    PlayerPrefsData();
    ~PlayerPrefsData() override;
    PlayerPrefsData(const PlayerPrefsData&) = delete;
    PlayerPrefsData& operator=(const PlayerPrefsData&) = delete;

    // The application's shared instance, made on first use.
    static PlayerPrefsData& Instance();

    // Whether an entry exists under exactly `key` (a 64-bit value has none).
    bool HasKey(std::string_view key) const override;
    // True exactly when the integer entry is 1.
    bool GetBool(std::string_view key, bool defValue) const override;
    std::int32_t GetInt(std::string_view key, std::int32_t defValue) const override;
    // Each absent half falls back to the matching half of `defValue`.
    std::int64_t GetLong(std::string_view key, std::int64_t defValue) const override;
    float GetFloat(std::string_view key, float defValue) const override;
    double GetDouble(std::string_view key, double defValue) const override;
    std::string GetString(std::string_view key, std::string_view defValue) const override;
    std::optional<nlohmann::json> GetJsonNode(std::string_view key, std::string_view defValue) const override;

    // None of the setters flushes the store to disk. Booleans are written with SetInt.
    void SetInt(std::string_view key, std::int32_t value);
    // Takes the full 64-bit range: a 32-bit value lands as before (high half 0 or -1).
    void SetLong(std::string_view key, std::int64_t value);
    void SetFloat(std::string_view key, float value);
    void SetDouble(std::string_view key, double value);
    void SetString(std::string_view key, std::string_view value);
    void SetJsonNode(std::string_view key, const nlohmann::json& node);

private:
    struct SharedState;
    static SharedState& State();
};

}  // namespace Tarvo::Core::DataManagement
