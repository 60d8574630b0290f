// An in-memory key-value source filled from a small comma-separated table; values are kept
// as text and converted when read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/utils/i_data_source.hpp"

namespace Tarvo::Core::DataManagement {

class KVData final : public IDataSource {
public:
    KVData() = default;

    // Rows of at least four comma-separated fields: field 0 is the key, field 2 the value,
    // the others are ignored; shorter rows are skipped. No quoting, no trimming. None, with
    // a logged error, when a key occurs twice.
    static std::optional<KVData> GetNewFromCSV(std::string_view csvData);

    bool HasKey(std::string_view key) const override;
    bool GetBool(std::string_view key, bool defValue) const override;
    std::int32_t GetInt(std::string_view key, std::int32_t defValue) const override;
    std::int64_t GetLong(std::string_view key, std::int64_t defValue) const override;
    float GetFloat(std::string_view key, float defValue) const override;
    double GetDouble(std::string_view key, double defValue) const override;
    std::string GetString(std::string_view key, std::string_view defValue) const override;
    std::optional<nlohmann::json> GetJsonNode(std::string_view key, std::string_view defValue) const override;

    void SetBool(std::string_view key, bool value);
    void SetInt(std::string_view key, std::int32_t value);
    void SetLong(std::string_view key, std::int64_t value);
    void SetFloat(std::string_view key, float value);
    void SetDouble(std::string_view key, double value);
    void SetString(std::string_view key, std::string_view value);
    // Stores the JSON text as it is.
    void SetJsonNode(std::string_view key, std::string_view value);
    void Clear();

    std::map<std::string, std::string, std::less<>> data;

private:
    void SetData(std::string_view key, std::string value);
    const std::string* Find(std::string_view key) const;
};

}  // namespace Tarvo::Core::DataManagement
