// A studio's downloadable content: files kept under the data directory's content/ folder, each
// under a plain name, and served by GET /content/NAME from disk with ETag, Range (206) and
// If-Range, so an interrupted download resumes only onto the same file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/answer.hpp"

namespace backend {

// Letters, digits, ".", "_" and "-", not starting with "."; at most 255 bytes.
bool IsContentName(std::string_view name);

struct ContentItem {
    std::string name;
    std::uint64_t bytes = 0;
    std::string etag;   // strong, quoted
    std::string added;  // UTC, ISO 8601
};

class ContentStore {
public:
    explicit ContentStore(std::filesystem::path directory);

    // Copies `file` in as `name`; one of that name is replaced at once, and a download of it
    // under way goes on with the old bytes. Throws std::runtime_error naming what failed.
    ContentItem Add(const std::filesystem::path& file, const std::string& name);
    // By name.
    std::vector<ContentItem> List() const;
    // The answer to GET or HEAD /content/NAME.
    Answer Serve(const Request& request, std::string_view name) const;

private:
    std::filesystem::path directory_;
};

// The content folder of a data directory.
std::filesystem::path ContentDirectory(const std::filesystem::path& dataDirectory);

}  // namespace backend
