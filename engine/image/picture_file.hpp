// Pictures from files as textures: PNG, JPEG and GIF (its first frame), decoded through
// SDL2_image on a thread of the application's own, so a big picture never holds up a frame.
#pragma once

#include <filesystem>
#include <memory>

#include "engine/core/async.hpp"
#include "engine/ui/sprite.hpp"

namespace engine {

class PictureFile {
public:
    // Completes on the main thread, in a later frame, with the texture (generated pixels, named
    // after the file), or fails with the reason: a missing file, one that is not a picture.
    static AsyncResult<std::shared_ptr<const Texture>> Load(std::filesystem::path file);
};

}  // namespace engine
