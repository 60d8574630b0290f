#include "engine/assets/text_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace engine {

std::optional<std::string> ReadTextFile(const std::filesystem::path& file, std::string* problem) {
    const auto refuse = [problem](std::string why) -> std::optional<std::string> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) return refuse("cannot be opened (" + error.message() + ")");
    if (!std::filesystem::is_regular_file(status)) return refuse("is not a regular file");
    const auto size = std::filesystem::file_size(file, error);
    if (error) return refuse("cannot be opened (" + error.message() + ")");
    const std::string tooLarge = "is larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MiB";
    if (size > kMaxTextFileBytes) return refuse(tooLarge);
    std::ifstream in(file, std::ios::binary);
    if (!in) return refuse("cannot be opened (" + std::string(std::strerror(errno)) + ")");
    try {
        std::string text;
        text.reserve(static_cast<std::size_t>(size));
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return refuse("could not be read to its end");
        if (text.size() > kMaxTextFileBytes) return refuse(tooLarge);
        return text;
    } catch (const std::ios_base::failure&) {
        // libstdc++ throws from a failing read whatever the stream's exception mask.
        return refuse("could not be read to its end");
    }
}

}  // namespace engine
