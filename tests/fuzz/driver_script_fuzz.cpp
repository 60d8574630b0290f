// Driver scripts as a QA lab writes them, played against the SDK manager on an offline
// application: every step kind, arguments of every shape, comments and stray bytes.
#include <cstdlib>
#include <sstream>

#include "engine/driver/driver.hpp"
#include "engine/prefs/preference_store.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

// A step that runs thousands of frames costs seconds and finds nothing a short one does not.
bool Quick(std::string_view script) {
    std::istringstream lines{std::string(script)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word != "frames" && word != "seconds" && word != "key") continue;
        while (words >> word)
            if (std::strtod(word.c_str(), nullptr) > 600) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::Application& app = []() -> engine::Application& {
        auto& made = fuzz::App();
        Tarvo::RegisterSdkContent();
        Tarvo::TarvoManager::Instance();
        return made;
    }();
    const std::string_view script = fuzz::Bytes(data, size);
    if (!Quick(script)) return -1;
    std::istringstream input{std::string(script)};
    std::ostringstream out, errors;
    engine::Driver driver(app, out, errors);
    driver.Run(input, "fuzz.script");
    engine::PlayerPrefs::DeleteAll();
    return 0;
}
