// The base of every SDK module: a configuration asset authored as JSON and started by the
// SDK manager. Each module class publishes its loaded asset through a static Instance.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/assets/config_asset.hpp"

namespace Tarvo {
class TarvoManager;
}

namespace Tarvo::Core::Modules {

class Module : public engine::ConfigAsset {
public:
    bool isEnabled = true;

    // Concrete modules call the base first, then start themselves; `manager` offers
    // GetModule<T>() and hosts long-running routines.
    virtual void Init(TarvoManager& manager);

    // "name (TypeName)", as logs show a module.
    std::string ToString() const;

protected:
    // Reads the fields every module has; subclasses read theirs after calling this.
    void Deserialize(const nlohmann::json& fields) override;
    // Runs when the asset has loaded; a module that publishes itself at load does it here.
    void OnLoad() override = 0;
};

}  // namespace Tarvo::Core::Modules
