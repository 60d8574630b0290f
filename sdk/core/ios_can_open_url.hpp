// Whether another application's URL scheme can be opened on iOS. No platform this game
// targets can ask, so the answer is always false.
#pragma once

#include <string_view>

namespace Tarvo::Core {

class IOSCanOpenURL {
public:
    static bool CheckUrl(std::string_view /*url*/) { return false; }
};

}  // namespace Tarvo::Core
