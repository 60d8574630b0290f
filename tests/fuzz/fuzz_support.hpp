// What the fuzz targets share: a scratch directory of the process's own and one quiet
// application that every input of a target runs in.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/net/web_request.hpp"

namespace fuzz {

// Made once, under /dev/shm when there is one so that written inputs never reach a disk.
inline const std::filesystem::path& ScratchDirectory() {
    static const std::filesystem::path directory = [] {
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "hexa-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(ScratchDirectory()); });
        return std::filesystem::path(pattern);
    }();
    return directory;
}

inline void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Offline, silent, and never destroyed: libFuzzer ends the process without unwinding.
inline engine::Application& App() {
    static engine::Application* app = [] {
        engine::ApplicationOptions options;
        options.dataDirectory = ScratchDirectory() / "data";
        options.loopbackNetworkOnly = true;
        auto* made = new engine::Application(options);
        engine::WebRequests::SetOffline(true);
        engine::Debug::SetEcho(false);
        return made;
    }();
    return *app;
}

}  // namespace fuzz
