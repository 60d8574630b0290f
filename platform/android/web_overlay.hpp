// A page drawn over the game: a canvas above every other one, its picture stretched over
// the screen. It survives scene changes and, given a back action, holds the keyboard.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/object.hpp"
#include "platform/android/page_picture.hpp"

namespace engine {
class Image;
}

namespace platform::android {

// The part of the screen a page takes, as fractions of its width and height from the
// bottom left.
struct ScreenArea {
    float left = 0, bottom = 0, right = 1, top = 1;
    bool whole() const { return left == 0 && bottom == 0 && right == 1 && top == 1; }
};

class PageOverlay {
public:
    PageOverlay(const std::string& name, int sortingOrder, ScreenArea area, std::function<void()> onBack);
    ~PageOverlay();
    PageOverlay(const PageOverlay&) = delete;
    PageOverlay& operator=(const PageOverlay&) = delete;

    void Show(const std::shared_ptr<const PagePicture>& picture);

private:
    engine::Ref<engine::GameObject> root_;
    engine::Ref<engine::Image> image_;
};

}  // namespace platform::android
