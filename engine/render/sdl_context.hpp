// Keeps SDL_ttf and SDL_image initialised while any renderer of ours lives; the last
// one to go shuts them down.
#pragma once

#include <string>

namespace engine::render {

class SdlContext {
public:
    SdlContext();
    ~SdlContext();
    SdlContext(const SdlContext&) = delete;
    SdlContext& operator=(const SdlContext&) = delete;
    // False (with `error()`) when a library could not start.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    bool ok_ = false;
    std::string error_;
};

}  // namespace engine::render
