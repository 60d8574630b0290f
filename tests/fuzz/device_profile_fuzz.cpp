// Device profiles (assets/devices/NAME.json) of any content.
#include "engine/assets/device_profile.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::App();
    static const auto assets = fuzz::ScratchDirectory() / "assets";
    fuzz::WriteFile(assets / "devices" / "fuzz.json", fuzz::Bytes(data, size));
    if (const auto profile = engine::LoadDeviceProfile(assets, "fuzz")) profile->isEditor();
    return 0;
}
