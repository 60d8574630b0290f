/*
 * Reads a whole file into a string, turning each failure it checks for into an empty optional. The
 * file's type and size are tested before it is opened.
 */
#include "engine/assets/text_file.hpp"

#include <fstream>
#include <iterator>

namespace engine {

std::optional<std::string> ReadTextFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, error);
    // Exactly 64 MiB still passes; one byte more is refused.
    if (error || size > kMaxTextFileBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    try {
        std::string text;
        text.reserve(static_cast<std::size_t>(size));
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Checked again because the file may have grown since its size was taken.
        if (in.bad() || text.size() > kMaxTextFileBytes) return std::nullopt;
        return text;
    } catch (const std::ios_base::failure&) {
        // libstdc++ throws from a failing read whatever the stream's exception mask.
        return std::nullopt;
    }
}

}  // namespace engine
