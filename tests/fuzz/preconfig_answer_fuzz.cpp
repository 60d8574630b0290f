// The backend's pre-configuration answer, read into the record every module sees.
#include <nlohmann/json.hpp>

#include "sdk/data/cindra_utils.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::App();
    const auto answer = nlohmann::json::parse(fuzz::Bytes(data, size), nullptr, false);
    Tarvo::Core::Utils::PreConfigMetadata::FromAnswer(answer.is_discarded() || answer.is_null() ? nullptr : &answer);
    return 0;
}
