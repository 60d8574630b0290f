// What a tester reads and drives through the inspector for the SDK's own screens: the
// overlay's state ("AsyncOperationUI.ui") and, in development builds, "SdkDebug.ShowOverlay
// N", the overlay around N seconds of real time under the SDK manager.
#pragma once

namespace Tarvo {

class TarvoManager;

void RegisterSdkInspection(TarvoManager& manager);

}  // namespace Tarvo
