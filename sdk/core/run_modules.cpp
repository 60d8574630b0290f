#include "sdk/core/run_modules.hpp"

#include "engine/core/app_state.hpp"
#include "sdk/core/module.hpp"

namespace Tarvo {
namespace {

struct AddedModules {
    std::vector<engine::Ref<Core::Modules::Module>> modules;
};

}  // namespace

void AddRunModule(Core::Modules::Module& module) { engine::AppState<AddedModules>().modules.emplace_back(&module); }

const std::vector<engine::Ref<Core::Modules::Module>>& RunModules() { return engine::AppState<AddedModules>().modules; }

}  // namespace Tarvo
