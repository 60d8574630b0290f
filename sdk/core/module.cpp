/*
 * Gives every module its shared behaviour: loading reads "isEnabled" or keeps the present value,
 * and the base Init sets it true regardless.
 */
#include "sdk/core/module.hpp"

#include <nlohmann/json.hpp>

namespace Tarvo::Core::Modules {

void Module::Init(TarvoManager& /*manager*/) { isEnabled = true; }

std::string Module::ToString() const { return name + " (" + std::string(TypeName()) + ")"; }

void Module::Deserialize(const nlohmann::json& fields) { isEnabled = fields.value("isEnabled", isEnabled); }

}  // namespace Tarvo::Core::Modules
