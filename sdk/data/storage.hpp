// The SDK's file cache: directories, cached pictures and videos, downloads and textures, all
// under the application's persistent data directory. Every path is relative to it; one that
// would leave it (absolute, with a ".." step), is empty, names the directory itself or the
// preference store's files is refused with one error and nothing is touched.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/core/routine.hpp"
#include "engine/ui/sprite.hpp"

namespace Tarvo {
class TarvoManager;
}

namespace Tarvo::Core::DataManagement {

// A file-system failure or a refused path, passed on to the caller of the directory
// operations that report them.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Storage {
public:
    // False for a refused path too (logged).
    static bool DirExists(const std::string& dirPath);
    static bool FileExists(const std::string& filePath);
    // With any missing parent; an existing directory is left as it is. Throws StorageError.
    static void DirCreate(const std::string& dirPath);
    // The directory and everything in it; a failure (a missing directory) is logged only.
    static void DirDelete(const std::string& dirPath);
    // Leaves an empty directory, made if missing. Throws StorageError.
    static void DirReset(const std::string& dirPath);
    // Whether a file directly in the directory (not in a subdirectory) has a picture extension
    // (.png .jpg .jpeg .gif) or the video one (.mp4), in any letter case. Throws StorageError,
    // for a missing directory too: check DirExists first.
    static bool SupportedImageExists(const std::string& dirPath);
    static bool SupportedVideoExists(const std::string& dirPath);

    // Both download `url` to `path` through the engine's streaming download: the file appears
    // only once complete, an interrupted one resumes on the next call, and a failure is logged.
    // Missing directories are not made. DownloadFile logs the error text alone; DownloadFile2
    // logs "File downloaded: URL -> FULLPATH" on success and a failure line otherwise.
    static engine::Routine DownloadFile(std::string url, std::string path);
    static engine::Routine DownloadFile2(std::string url, std::string path);
    // Decodes the cached picture off the frame thread and calls `onComplete` once with it, or
    // with none after logging the error and the picture's URI.
    using TextureCallback = std::function<void(std::shared_ptr<const engine::Texture>)>;
    static engine::Routine LoadTexture(std::string path, TextureCallback onComplete);

    // "call Storage.DownloadFile URL PATH", "print Storage.LastDownload", ... for scripts.
    static void RegisterWithInspector(TarvoManager& manager);
};

}  // namespace Tarvo::Core::DataManagement
