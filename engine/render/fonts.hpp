// Fonts for text labels. Every font name ("Arial.ttf" included) maps to DejaVu Sans from
// Debian's fonts-dejavu-core, found at run time in the standard font folders.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine::render {

enum class FontFace { Regular, Bold, Italic, BoldItalic };

// The font folders searched, in order: $XDG_DATA_HOME/fonts, ~/.local/share/fonts,
// ~/.fonts, then fonts/ under each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
std::vector<std::filesystem::path> FontSearchDirectories();
// The DejaVu Sans file of a face; none when fonts-dejavu-core is not installed.
std::optional<std::filesystem::path> FindFontFile(FontFace face);

// Open fonts by face and pixel size, closed with the cache. Needs TTF_Init.
class FontCache {
public:
    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // None (logged once) when no font file can be found or opened.
    TTF_Font* Get(FontFace face, int pixelSize);
    // Closes every font when many sizes have piled up (a tween scaling a label). Call
    // between frames: pointers from Get are invalid afterwards.
    void Trim();

private:
    std::map<std::tuple<FontFace, int>, TTF_Font*> fonts_;
    bool reportedMissing_ = false;
};

}  // namespace engine::render
