// Registers the SDK's module types and its templates ("TarvoManager", "QRPanel") with the
// engine. Call once per application, after it is made and before its first scene loads.
#pragma once

#include "sdk/core/run_modules.hpp"

namespace Tarvo {

void RegisterSdkContent();

}  // namespace Tarvo
