/*
 * Turns a face and a pixel size into an open SDL_ttf font. On a cache miss Get asks FindFontFile,
 * which goes through the search directories in order and takes the first match. Results are kept
 * per face and size, failures included as null, so the disk search is not repeated until Trim
 * empties the cache. The cache owns the fonts and closes them, so it must be gone before SDL_ttf
 * is shut down.
 */
#include "engine/render/fonts.hpp"

#include <SDL_ttf.h>

#include <cstdlib>
#include <sstream>

#include "engine/core/log.hpp"

namespace engine::render {
namespace {

const char* FileName(FontFace face) {
    switch (face) {
        case FontFace::Regular:
            return "DejaVuSans.ttf";
        case FontFace::Bold:
            return "DejaVuSans-Bold.ttf";
        case FontFace::Italic:
            return "DejaVuSans-Oblique.ttf";
        case FontFace::BoldItalic:
            return "DejaVuSans-BoldOblique.ttf";
    }
    // Reached only by a value outside the four enumerators.
    return "DejaVuSans.ttf";
}

std::optional<std::filesystem::path> FindIn(const std::filesystem::path& directory, const std::string& name) {
    // The error_code overloads report a missing or unreadable directory here instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) return std::nullopt;
    // The usual places first, so a big font tree is walked only when they miss.
    for (const char* sub : {"truetype/dejavu", "dejavu", "TTF", "truetype", ""}) {
        const auto candidate = directory / sub / name;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    std::filesystem::recursive_directory_iterator it(directory,
                                                     std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Direct children have depth 0, so a font at a/b/c/d/name, depth 4, is still found, while
        // anything deeper is passed over and not descended into.
        if (it.depth() > 4) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().filename() == name && it->is_regular_file(error)) return it->path();
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> FontSearchDirectories() {
    std::vector<std::filesystem::path> directories;
    const char* home = std::getenv("HOME");
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        directories.emplace_back(std::filesystem::path(data) / "fonts");
    if (home && *home) {
        directories.emplace_back(std::filesystem::path(home) / ".local/share/fonts");
        directories.emplace_back(std::filesystem::path(home) / ".fonts");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    // An empty entry, as in "/a::/b", is skipped because it would become the relative path
    // "fonts".
    for (std::string entry; std::getline(list, entry, ':');)
        if (!entry.empty()) directories.emplace_back(std::filesystem::path(entry) / "fonts");
    // Debian's own place, even when XDG_DATA_DIRS leaves it out.
    directories.emplace_back("/usr/share/fonts");
    return directories;
}

std::optional<std::filesystem::path> FindFontFile(FontFace face) {
    const std::string name = FileName(face);
    for (const auto& directory : FontSearchDirectories())
        if (auto found = FindIn(directory, name)) return found;
    return std::nullopt;
}

FontCache::~FontCache() {
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
}

void FontCache::Trim() {
    // Up to 48 entries nothing is closed and earlier pointers stay valid. Null entries count too.
    if (fonts_.size() <= 48) return;
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
    // Without this Get would hand out closed fonts. It also forgets failed lookups, so those are
    // tried again.
    fonts_.clear();
}

TTF_Font* FontCache::Get(FontFace face, int pixelSize) {
    // Clamping before the key is built makes sizes 0 and -3 share the entry for 1.
    if (pixelSize < 1) pixelSize = 1;
    const auto key = std::make_tuple(face, pixelSize);
    if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second;

    TTF_Font* font = nullptr;
    if (const auto file = FindFontFile(face)) {
        font = TTF_OpenFont(file->c_str(), pixelSize);
    } else if (face != FontFace::Regular) {
        // A missing styled face is drawn from the regular one with a synthetic style.
        if (const auto regular = FindFontFile(FontFace::Regular)) {
            // This handle is stored under the styled face's own key, so setting a style on it
            // leaves the Regular font of the same size plain.
            font = TTF_OpenFont(regular->c_str(), pixelSize);
            if (font)
                TTF_SetFontStyle(font,
                                 (face == FontFace::Bold || face == FontFace::BoldItalic ? TTF_STYLE_BOLD : 0) |
                                     (face == FontFace::Italic || face == FontFace::BoldItalic ? TTF_STYLE_ITALIC : 0));
        }
    }
    // Trim does not reset the flag, so the error appears once per cache however many faces and
    // sizes fail.
    if (!font && !reportedMissing_) {
        reportedMissing_ = true;
        Debug::LogError("No font for text: install fonts-dejavu-core (DejaVu Sans was not found in the font folders)");
    }
    fonts_[key] = font;
    return font;
}

}  // namespace engine::render
