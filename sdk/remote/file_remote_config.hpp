// A remote configuration source for development and QA: remote keys and values read from a
// JSON object in a local file, named on the command line (--remote-config FILE). It is
// started only when asked for; otherwise the game has no remote source at all.
#pragma once

#include <filesystem>
#include <string>

#include "sdk/remote/remote_config_core.hpp"
#include "sdk/utils/kv_data.hpp"

namespace Tarvo::Core::Modules {

class FileRemoteConfig final : public RemoteConfig_Core, public DataManagement::IDataSource {
public:
    std::string_view TypeName() const override { return "FileRemoteConfig"; }

    // Adds a source reading `file` to this run's SDK modules. Call before the first scene.
    static void UseFile(const std::filesystem::path& file);

    // Publishes "FileRemoteConfig.Reload". The values were read when the asset loaded, so
    // they are in force before any module starts and reads one.
    void Init(TarvoManager& manager) override;
    // Re-reads the file and announces again. A missing or malformed file is one error line
    // naming it; the values read before (none at start-up) stay.
    void Reload();

    bool HasKey(std::string_view key) const override { return values_.HasKey(key); }
    bool GetBool(std::string_view key, bool defValue) const override { return values_.GetBool(key, defValue); }
    std::int32_t GetInt(std::string_view key, std::int32_t defValue) const override {
        return values_.GetInt(key, defValue);
    }
    std::int64_t GetLong(std::string_view key, std::int64_t defValue) const override {
        return values_.GetLong(key, defValue);
    }
    float GetFloat(std::string_view key, float defValue) const override { return values_.GetFloat(key, defValue); }
    double GetDouble(std::string_view key, double defValue) const override { return values_.GetDouble(key, defValue); }
    std::string GetString(std::string_view key, std::string_view defValue) const override {
        return values_.GetString(key, defValue);
    }
    std::optional<nlohmann::json> GetJsonNode(std::string_view key, std::string_view defValue) const override {
        return values_.GetJsonNode(key, defValue);
    }

    std::filesystem::path file;

protected:
    void Deserialize(const nlohmann::json& fields) override;
    // Publishes itself and reads the file.
    void OnLoad() override;

private:
    DataManagement::KVData values_;
};

}  // namespace Tarvo::Core::Modules
