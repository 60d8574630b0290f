#include "engine/assets/device_profile.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/assets/text_file.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {

// Searched in both directions, by value and by name, so both columns must stay free of duplicates.
// A new RuntimePlatform needs a row here and a larger array size, or its name can't be read from a
// profile.
constexpr std::array<std::pair<RuntimePlatform, std::string_view>, 8> kPlatformNames{{
    {RuntimePlatform::Android, "Android"},
    {RuntimePlatform::IPhonePlayer, "IPhonePlayer"},
    {RuntimePlatform::WindowsPlayer, "WindowsPlayer"},
    {RuntimePlatform::OSXPlayer, "OSXPlayer"},
    {RuntimePlatform::LinuxPlayer, "LinuxPlayer"},
    {RuntimePlatform::WindowsEditor, "WindowsEditor"},
    {RuntimePlatform::OSXEditor, "OSXEditor"},
    {RuntimePlatform::LinuxEditor, "LinuxEditor"},
}};

// Upper limit in pixels for screenWidth and screenHeight in a profile file.
constexpr int kMaxScreenSide = 16384;

// The installMode values a profile file may use; LoadDeviceProfile rejects others, and the match
// is case-sensitive.
constexpr std::array<std::string_view, 6> kInstallModes{"Store",      "DeveloperBuild", "Adhoc",
                                                        "Enterprise", "Editor",         "Unknown"};

// ISO 639-1 codes of the locale to the language names a device reports.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kLanguages{{
    {"en", "English"},
    {"de", "German"},
    {"fr", "French"},
    {"es", "Spanish"},
    {"it", "Italian"},
    {"pt", "Portuguese"},
    {"nl", "Dutch"},
    {"sv", "Swedish"},
    {"pl", "Polish"},
    {"ru", "Russian"},
    {"tr", "Turkish"},
    {"ar", "Arabic"},
    {"hi", "Hindi"},
    {"ja", "Japanese"},
    {"ko", "Korean"},
    {"zh", "Chinese"},
}};

// An optional whole-number field. Read through nlohmann, a fraction would be cut and a
// number beyond int's range converted with undefined behaviour.
int IntField(const nlohmann::json& json, const char* name, int fallback, int min, int max) {
    const auto it = json.find(name);
    if (it == json.end()) return fallback;
    std::optional<std::int64_t> value;
    // The parser stores non-negative whole numbers as unsigned, and is_number_integer is true for
    // those too, so the unsigned case has to come first. The comparison is made in 64 bits before
    // the cast: 3000000000 against a max of 2147483647 leaves value empty. So does 1.5, or 4.0,
    // which is stored as a float. The cast of max relies on max not being negative.
    if (it->is_number_unsigned()) {
        if (it->get<std::uint64_t>() <= static_cast<std::uint64_t>(max))
            value = static_cast<std::int64_t>(it->get<std::uint64_t>());
    } else if (it->is_number_integer()) {
        value = it->get<std::int64_t>();
    }
    // An empty value means wrong type or too large; both end in the same error as a number below
    // min. The exception is caught in LoadDeviceProfile.
    if (!value || *value < min || *value > max)
        throw std::runtime_error(fmt::format("{} must be a whole number from {} to {}", name, min, max));
    return static_cast<int>(*value);
}

// A file that can't be opened gives an empty string, which callers take as the sign to use their
// fallback. Trailing spaces and carriage returns are cut so that a blank line counts as empty too.
std::string ReadFirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

std::string OsReleaseName() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 tests only the start of the line, so it acts as a prefix check.
        // The prefix is 12 characters long, hence substr(12).
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            std::string value = line.substr(12);
            // PRETTY_NAME="Debian" becomes Debian, and the function returns "Linux Debian". The
            // size check keeps size() - 2 from wrapping around on a lone quote. Only the opening
            // quote is tested; the last character is dropped with it.
            if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
            return "Linux " + value;
        }
    }
    return "Linux";
}

std::string ProcessorName() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // Only the first "model name" line counts, since the file repeats it for each logical
        // processor. Processors whose entries have no such line end up as "Unknown".
        if (line.rfind("model name", 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) break;
        const auto start = line.find_first_not_of(' ', colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return "Unknown";
}

// From the locale variables in the order the C library consults them; "Unknown" for the
// C locale or a language without a name here.
std::string HostLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset. The first non-empty one decides alone: with LC_ALL=C
        // and LANG=de_DE.UTF-8 the result is "Unknown", not "German".
        if (!value || !*value) continue;
        // The first two characters are enough for the table: de_DE.UTF-8 gives "de", hence
        // "German".
        const std::string_view code = std::string_view(value).substr(0, 2);
        for (const auto& [iso, language] : kLanguages)
            if (iso == code) return std::string(language);
        return "Unknown";
    }
    return "Unknown";
}

int MemoryMegabytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 on failure, which yields 0 here. The product is widened to long long
    // because it can exceed a 32-bit long; shifting by 20 turns bytes into megabytes. For example,
    // 4194304 pages of 4096 bytes give 16384.
    return pages > 0 && pageSize > 0 ? static_cast<int>((static_cast<long long>(pages) * pageSize) >> 20) : 0;
}

}  // namespace

std::string_view RuntimePlatformName(RuntimePlatform platform) {
    // The returned view points at a string literal, so it stays valid for the whole run.
    for (const auto& [value, name] : kPlatformNames)
        if (value == platform) return name;
    return "LinuxPlayer";
}

// The match is exact and case-sensitive. Unlike the reverse lookup there is no default, so the
// caller has to handle an unknown name.
std::optional<RuntimePlatform> RuntimePlatformFromName(std::string_view name) {
    for (const auto& [value, text] : kPlatformNames)
        if (text == name) return value;
    return std::nullopt;
}

// LoadDeviceProfile also uses this to pick the default installMode.
bool DeviceProfile::isEditor() const {
    return platform == RuntimePlatform::WindowsEditor || platform == RuntimePlatform::OSXEditor ||
           platform == RuntimePlatform::LinuxEditor;
}

// Fields not set here, such as screen size, graphics data, time zone and installMode, keep the
// defaults of DeviceProfile.
DeviceProfile HostDeviceProfile() {
    DeviceProfile profile;
    profile.profileName = "host";
    profile.platform = RuntimePlatform::LinuxPlayer;
    const std::string vendor = ReadFirstLine("/sys/class/dmi/id/sys_vendor");
    const std::string product = ReadFirstLine("/sys/class/dmi/id/product_name");
    // The vendor is used only in front of a product name; without a product the model is "PC",
    // even if the vendor is known.
    profile.deviceModel = !product.empty() ? (vendor.empty() ? product : vendor + " " + product) : "PC";
    std::array<char, 256> host{};
    // gethostname may leave a truncated name without a terminator. The array starts zeroed and its
    // last byte is never offered, so the text always ends inside it.
    profile.deviceName = gethostname(host.data(), host.size() - 1) == 0 ? host.data() : "localhost";
    profile.deviceUniqueIdentifier = ReadFirstLine("/etc/machine-id");
    if (profile.deviceUniqueIdentifier.empty()) profile.deviceUniqueIdentifier = "n/a";
    profile.operatingSystem = OsReleaseName();
    profile.systemMemorySize = MemoryMegabytes();
    // hardware_concurrency may return 0 when the count can't be determined; the profile reports at
    // least 1.
    profile.processorCount = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    profile.processorType = ProcessorName();
    profile.systemLanguage = HostLanguage();
    return profile;
}

std::optional<DeviceProfile> LoadDeviceProfile(const std::filesystem::path& assetsDirectory, std::string_view name) {
    // Profile names are plain words, never paths.
    if (name.empty() || name.find_first_of("/\\.") != std::string_view::npos) {
        Debug::LogError("Device profile name is not valid: " + std::string(name));
        return std::nullopt;
    }
    const auto file = assetsDirectory / "devices" / (std::string(name) + ".json");
    const auto text = engine::ReadTextFile(file);
    if (!text) {
        Debug::LogError("Device profile not found: " + file.string());
        return std::nullopt;
    }
    try {
        const auto json = nlohmann::json::parse(*text);
        DeviceProfile profile;
        profile.profileName = std::string(name);
        const auto platform = RuntimePlatformFromName(json.at("platform").get<std::string>());
        if (!platform) throw std::runtime_error("unknown platform " + json.at("platform").get<std::string>());
        profile.platform = *platform;
        profile.deviceModel = json.at("deviceModel").get<std::string>();
        profile.deviceName = json.at("deviceName").get<std::string>();
        profile.deviceUniqueIdentifier = json.at("deviceUniqueIdentifier").get<std::string>();
        profile.operatingSystem = json.at("operatingSystem").get<std::string>();
        profile.systemMemorySize = IntField(json, "systemMemorySize", 0, 0, std::numeric_limits<int>::max());
        profile.processorCount = IntField(json, "processorCount", 1, 1, std::numeric_limits<int>::max());
        profile.screenWidth = IntField(json, "screenWidth", 1280, 1, kMaxScreenSide);
        profile.screenHeight = IntField(json, "screenHeight", 720, 1, kMaxScreenSide);
        profile.installedApps = json.value("installedApps", std::vector<std::string>{});
        profile.appLauncher = json.value("appLauncher", std::string{});
        profile.timezone = json.value("timezone", std::string{});
        profile.processorType = json.value("processorType", std::string{});
        profile.graphicsDeviceName = json.value("graphicsDeviceName", std::string{});
        profile.graphicsMemorySize = IntField(json, "graphicsMemorySize", 0, 0, std::numeric_limits<int>::max());
        profile.maxTextureSize = IntField(json, "maxTextureSize", profile.maxTextureSize, 1, 65536);
        profile.screenDpi = json.value("screenDpi", profile.screenDpi);
        if (!(profile.screenDpi > 0 && profile.screenDpi < 10000))
            throw std::runtime_error("screenDpi must be a number above 0 and below 10000");
        profile.installerName = json.value("installerName", std::string{});
        profile.systemLanguage = json.value("systemLanguage", profile.systemLanguage);
        profile.installMode = json.value("installMode", profile.isEditor() ? "Editor" : profile.installMode);
        if (std::find(kInstallModes.begin(), kInstallModes.end(), profile.installMode) == kInstallModes.end())
            throw std::runtime_error("unknown installMode " + profile.installMode);
        profile.television = json.value("television", false);
        return profile;
    } catch (const std::exception& error) {
        Debug::LogError("Device profile " + file.string() + " is malformed: " + error.what());
        return std::nullopt;
    }
}

std::vector<std::string> AvailableDeviceProfiles(const std::filesystem::path& assetsDirectory) {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code, a missing directory gives an empty range, and so an empty list, instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(assetsDirectory / "devices", ignored))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting makes the list the same on each call.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace engine
