#include "sdk/data/storage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/assert.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/image/picture_file.hpp"
#include "engine/net/download.hpp"
#include "engine/core/behaviour.hpp"

namespace Tarvo::Core::DataManagement {
namespace {

namespace fs = std::filesystem;

// What the inspector shows of the last calls.
struct InspectedStorage {
    std::optional<engine::Download> download;
    std::string lastDownload = "(none)";
    std::string lastTexture = "(none)";
    std::map<std::string, std::string, std::less<>> answers;
};

InspectedStorage& Inspected() { return engine::AppState<InspectedStorage>(); }

fs::path DataDirectory() {
    const auto* app = engine::Application::Current();
    ENGINE_ASSERT(app, "Storage needs a running application (its persistent data directory)");
    std::error_code ignored;
    return fs::absolute(app->options().dataDirectory, ignored);
}

std::optional<std::string> PathProblem(const std::string& path) {
    if (path.empty()) return "the path is empty";
    if (path.find('\0') != std::string::npos) return "the path holds a NUL byte";
    if (path.front() == '/') return "the path is absolute; it must be relative to the data directory";
    std::vector<std::string> steps;
    for (const auto& step : fs::path(path)) {
        const std::string name = step.string();
        if (name == "..") return "the path steps out with \"..\"";
        if (!name.empty() && name != ".") steps.push_back(name);
    }
    if (steps.empty()) return "the path names the data directory itself";
    // The progress store and its companions (-wal, -shm, damaged copies) are not the cache's.
    if (steps.front().starts_with("preferences.sqlite3") || steps.front().starts_with("preferences.damaged-"))
        return "the path names the preference store's files";
    return std::nullopt;
}

std::string Refusal(const std::string& path, const std::string& problem) {
    return fmt::format("Storage: the path \"{}\" is refused: {}", path, problem);
}

// The path rule: the data directory, "/", then the path as given, once the path is known to
// stay inside it.
std::optional<std::string> FullPath(const std::string& path, std::string* refusal = nullptr) {
    if (const auto problem = PathProblem(path)) {
        if (refusal) *refusal = Refusal(path, *problem);
        return std::nullopt;
    }
    return DataDirectory().string() + "/" + path;
}

std::string FullPathOrThrow(const std::string& path) {
    std::string refusal;
    auto full = FullPath(path, &refusal);
    if (!full) throw StorageError(refusal);
    return *full;
}

std::optional<std::string> FullPathOrLog(const std::string& path) {
    std::string refusal;
    auto full = FullPath(path, &refusal);
    if (!full) engine::Debug::LogError(refusal);
    return full;
}

// The directory a deleting call names, without a trailing "/" or "/.": through those the
// system resolves a symbolic link, so "link/" would empty the directory the link points to
// (perhaps outside the data directory) and then fail, where "link" removes the link alone.
fs::path DirectoryNamed(const std::string& full) {
    fs::path directory = fs::path(full).lexically_normal();
    if (!directory.has_filename()) directory = directory.parent_path();
    return directory;
}

std::string LowerExtension(const fs::path& file) {
    const std::string name = file.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool HasFileWithExtension(const std::string& dirPath, std::initializer_list<std::string_view> extensions) {
    const std::string full = FullPathOrThrow(dirPath);
    std::error_code error;
    fs::directory_iterator entries(full, error);
    if (error) throw StorageError(fmt::format("Could not find a part of the path \"{}\": {}", full, error.message()));
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        std::error_code ignored;
        if (!entries->is_regular_file(ignored)) continue;
        const std::string extension = LowerExtension(entries->path());
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) return true;
    }
    if (error) throw StorageError(fmt::format("Could not read the directory \"{}\": {}", full, error.message()));
    return false;
}

// The scheme of an absolute URI: a letter, then letters, digits, "+", "-" or ".", then ":"
// and something after it.
bool IsAbsoluteUri(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 == url.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

enum class Announce { ErrorTextOnly, Both };

engine::Routine Fetch(std::string url, std::string path, Announce announce) {
    auto& inspected = Inspected();
    if (!IsAbsoluteUri(url)) {
        inspected.lastDownload = "Not a well-formed absolute URI: " + url;
        engine::Debug::LogError(inspected.lastDownload);
        co_return;
    }
    std::string refusal;
    auto full = FullPath(path, &refusal);
    if (full && full->back() == '/') {
        refusal = Refusal(path, "a download needs a file name, not a directory");
        full.reset();
    }
    if (!full) {
        inspected.lastDownload = refusal;
        engine::Debug::LogError(refusal);
        co_return;
    }
    const engine::Download download = engine::Download::Start(url, *full);
    inspected.download = download;
    inspected.lastDownload = "(running)";
    co_yield download.result();
    if (const auto error = download.error()) {
        const std::string line =
            announce == Announce::Both ? fmt::format("File download failed: {} -> {}: {}", url, *full, *error) : *error;
        engine::Debug::LogError(line);
        Inspected().lastDownload = *error;
        co_return;
    }
    Inspected().lastDownload = "ok";
    if (announce == Announce::Both) engine::Debug::Log("File downloaded: " + url + " -> " + *full);
}

std::pair<std::string, std::string> UrlAndPath(const std::string& argument) {
    const auto space = argument.find_first_of(" \t");
    const auto path = space == std::string::npos ? space : argument.find_first_not_of(" \t", space);
    if (path == std::string::npos) throw std::invalid_argument("expects URL PATH");
    return {argument.substr(0, space), argument.substr(path)};
}

const char* Flag(bool value) { return value ? "true" : "false"; }

}  // namespace

bool Storage::DirExists(const std::string& dirPath) {
    const auto full = FullPathOrLog(dirPath);
    std::error_code ignored;
    return full && fs::is_directory(*full, ignored);
}

bool Storage::FileExists(const std::string& filePath) {
    const auto full = FullPathOrLog(filePath);
    std::error_code ignored;
    return full && fs::is_regular_file(*full, ignored);
}

void Storage::DirCreate(const std::string& dirPath) {
    const std::string full = FullPathOrThrow(dirPath);
    std::error_code error;
    fs::create_directories(full, error);
    std::error_code ignored;
    if (error || !fs::is_directory(full, ignored))
        throw StorageError(fmt::format("Could not create the directory \"{}\": {}", full,
                                       error ? error.message() : "a file is in the way"));
}

void Storage::DirDelete(const std::string& dirPath) {
    const auto full = FullPathOrLog(dirPath);
    if (!full) return;
    std::error_code error;
    if (!fs::is_directory(*full, error)) {
        engine::Debug::LogError(fmt::format("Could not find a part of the path \"{}\"", *full));
        return;
    }
    fs::remove_all(DirectoryNamed(*full), error);
    if (error) engine::Debug::LogError(fmt::format("Could not delete the directory \"{}\": {}", *full, error.message()));
}

void Storage::DirReset(const std::string& dirPath) {
    const std::string full = FullPathOrThrow(dirPath);
    std::error_code error;
    if (fs::is_directory(full, error)) {
        fs::remove_all(DirectoryNamed(full), error);
        if (error)
            throw StorageError(fmt::format("Could not empty the directory \"{}\": {}", full, error.message()));
    }
    DirCreate(dirPath);
}

bool Storage::SupportedImageExists(const std::string& dirPath) {
    return HasFileWithExtension(dirPath, {".png", ".jpg", ".jpeg", ".gif"});
}

bool Storage::SupportedVideoExists(const std::string& dirPath) { return HasFileWithExtension(dirPath, {".mp4"}); }

engine::Routine Storage::DownloadFile(std::string url, std::string path) {
    return Fetch(std::move(url), std::move(path), Announce::ErrorTextOnly);
}

engine::Routine Storage::DownloadFile2(std::string url, std::string path) {
    return Fetch(std::move(url), std::move(path), Announce::Both);
}

engine::Routine Storage::LoadTexture(std::string path, TextureCallback onComplete) {
    ENGINE_ASSERT(onComplete, "Storage::LoadTexture needs a callback for the texture");
    const std::string uri = "file://" + DataDirectory().string() + "/" + path;
    std::string refusal;
    const auto full = FullPath(path, &refusal);
    if (!full) {
        engine::Debug::LogError(refusal);
        engine::Debug::LogError(uri);
        onComplete(nullptr);
        co_return;
    }
    const auto texture = engine::PictureFile::Load(*full);
    co_yield texture;
    if (texture.Failed()) {
        engine::Debug::LogError(texture.Error());
        engine::Debug::LogError(uri);
        onComplete(nullptr);
        co_return;
    }
    onComplete(texture.Value());
}

void Storage::RegisterWithInspector(engine::Behaviour& manager) {
    auto registration = engine::Inspector::Register(manager, "Storage");
    registration
        .OperationString("DownloadFile", "Downloads URL to PATH under the data directory (URL PATH)",
                         [&manager](const std::string& argument) {
                             auto [url, path] = UrlAndPath(argument);
                             manager.StartRoutine(DownloadFile(std::move(url), std::move(path)));
                         })
        .OperationString("DownloadFile2", "Downloads URL to PATH and logs \"File downloaded: ...\" (URL PATH)",
                         [&manager](const std::string& argument) {
                             auto [url, path] = UrlAndPath(argument);
                             manager.StartRoutine(DownloadFile2(std::move(url), std::move(path)));
                         })
        .Field("LastDownload", "ok, or the error of the last download ((running) while it runs)",
               &Inspected().lastDownload)
        .Field("Progress", "BYTES/TOTAL of the last download's file, a resumed part included",
               [] {
                   const auto& download = Inspected().download;
                   if (!download) return std::string("(none)");
                   const auto progress = download->progress();
                   return fmt::format("{}/{}", progress.bytes,
                                      progress.total ? std::to_string(*progress.total) : std::string("?"));
               })
        .OperationString("LoadTexture", "Loads the picture PATH as a texture; print LastTexture",
                         [&manager](const std::string& path) {
                             Inspected().lastTexture = "(loading)";
                             manager.StartRoutine(LoadTexture(path, [](std::shared_ptr<const engine::Texture> texture) {
                                 Inspected().lastTexture =
                                     texture ? fmt::format("{}x{}", texture->width, texture->height) : "(none)";
                             }));
                         })
        .Field("LastTexture", "WIDTHxHEIGHT of the texture LoadTexture loaded last, or (none)",
               &Inspected().lastTexture);
    // The checks answer in a field of their own name; a refusal or a failure is an error line.
    const auto answering = [&registration](const char* name, const char* description, auto check) {
        registration
            .OperationString(name, description,
                             [name, check](const std::string& path) {
                                 auto& answer = Inspected().answers[name];
                                 try {
                                     answer = Flag(check(path));
                                 } catch (const StorageError& error) {
                                     answer = "(error)";
                                     engine::Debug::LogError(error.what());
                                 }
                             })
            .Field(name, "The answer of the last call", [name] {
                const auto& answers = Inspected().answers;
                const auto found = answers.find(name);
                return found == answers.end() ? std::string("(not called)") : found->second;
            });
    };
    answering("DirExists", "Whether the directory PATH exists", &DirExists);
    answering("FileExists", "Whether the file PATH exists", &FileExists);
    answering("SupportedImageExists", "Whether directory PATH holds a picture", &SupportedImageExists);
    answering("SupportedVideoExists", "Whether directory PATH holds a video", &SupportedVideoExists);
    const auto acting = [&registration](const char* name, const char* description, void (*operation)(const std::string&)) {
        registration.OperationString(name, description, [operation](const std::string& path) {
            try {
                operation(path);
            } catch (const StorageError& error) {
                engine::Debug::LogError(error.what());
            }
        });
    };
    acting("DirCreate", "Creates the directory PATH with its parents", &DirCreate);
    acting("DirDelete", "Deletes the directory PATH with everything in it", &DirDelete);
    acting("DirReset", "Empties the directory PATH, making it when missing", &DirReset);
}

}  // namespace Tarvo::Core::DataManagement
