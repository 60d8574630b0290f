// A fresh directory under the system's temporary directory, removed with all it holds when
// the object goes away: for tests, benchmarks and fuzzers. Header-only, so programs that do
// not link the test support can use it.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace engine::testing {

class TempDirectory {
public:
    // Named `PREFIX-XXXXXX`; made atomically, so two programs never share one.
    explicit TempDirectory(std::string_view prefix = "hexa-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace engine::testing
