// Registers the SDK's module types and its templates ("TarvoManager", "QRPanel") with the
// engine. Call once at start-up, before the first scene loads.
#pragma once

namespace Tarvo {

void RegisterSdkContent();

}  // namespace Tarvo
