// Registers the ad manager's asset type with the engine, so a module list can name
// "AdManager". Call once per application, beside the SDK's and the networks' registrations.
#pragma once

namespace Tarvo::Ads {

void RegisterMediationContent();

}  // namespace Tarvo::Ads
