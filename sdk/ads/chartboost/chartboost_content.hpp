// Registers the advertising network's asset types with the engine, so a module list can
// name them. Call once per application, beside the SDK's own registration.
#pragma once

namespace Tarvo::Ads::CB {

void RegisterChartboostContent();

}  // namespace Tarvo::Ads::CB
