// Modules that a command-line option switches on for one run, beside the template's own.
#pragma once

#include <vector>

#include "engine/core/object.hpp"

namespace Tarvo {

namespace Core::Modules {
class Module;
}

// Appends `module` to the module list of every SDK manager built from now on in this run,
// after the template's own: for modules that a command-line option switches on.
void AddRunModule(Core::Modules::Module& module);
// What AddRunModule has added in this application, in order.
const std::vector<engine::Ref<Core::Modules::Module>>& RunModules();

}  // namespace Tarvo
