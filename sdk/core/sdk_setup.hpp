// Registers the SDK's module types and its templates ("TarvoManager", "QRPanel") with the
// engine. Call once per application, after it is made and before its first scene loads.
#pragma once

namespace Tarvo {

namespace Core::Modules {
class Module;
}

void RegisterSdkContent();

// Appends `module` to the module list of every SDK manager built from now on in this run,
// after the template's own: for modules that a command-line option switches on.
void AddRunModule(Core::Modules::Module& module);

}  // namespace Tarvo
