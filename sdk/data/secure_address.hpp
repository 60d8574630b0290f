// Whether an address may receive the backend's request form, which carries the device and
// user identifiers and the installed apps: https to any host, or plain http only to this
// machine (a local service while developing).
#pragma once

#include <string_view>

namespace Tarvo::Core::DataManagement {

bool IsSecureOrLoopbackUrl(std::string_view url);

}  // namespace Tarvo::Core::DataManagement
