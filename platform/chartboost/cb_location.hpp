// An ad slot of the advertising network, named by the game. One object exists per name in
// an application, so locations can be compared by identity.
#pragma once

#include <string>
#include <string_view>

namespace platform::chartboost {

class CBLocation {
public:
    // The network's predefined slot, named "Default".
    static const CBLocation& Default();
    // The same object for the same name, for the rest of the application.
    static const CBLocation& locationFromName(std::string_view name);

    const std::string& name() const { return name_; }
    const std::string& ToString() const { return name_; }

    CBLocation(const CBLocation&) = delete;
    CBLocation& operator=(const CBLocation&) = delete;

private:
    friend struct LocationRegistry;
    explicit CBLocation(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

}  // namespace platform::chartboost
