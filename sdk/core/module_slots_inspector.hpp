// Publishes the module slots' class-wide entry points to the inspector on the SDK manager,
// so they answer whether or not an implementation is loaded.
#pragma once

namespace Tarvo {

class TarvoManager;

void RegisterModuleSlotsWithInspector(TarvoManager& manager);

}  // namespace Tarvo
