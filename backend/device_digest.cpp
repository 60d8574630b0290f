#include "backend/device_digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "backend/tokens.hpp"

namespace backend {
namespace {

constexpr const char* kSaltFile = "device-salt";

std::string Reason() { return std::strerror(errno); }

std::string ReadSalt(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "";
    std::string salt;
    std::getline(in, salt);
    return salt;
}

// Written whole beside the final name and linked into place, so a second process starting at
// the same moment reads either no salt or the complete one, never half of it.
void CreateSalt(const std::filesystem::path& file) {
    const std::filesystem::path draft = file.string() + ".draft-" + std::to_string(::getpid());
    const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + draft.string() + ": " + Reason());
    const std::string salt = RandomHex(32) + "\n";
    const bool written = ::write(fd, salt.data(), salt.size()) == static_cast<ssize_t>(salt.size()) && ::fsync(fd) == 0;
    const std::string writeError = Reason();
    ::close(fd);
    if (!written) {
        ::unlink(draft.c_str());
        throw std::runtime_error("cannot write " + draft.string() + ": " + writeError);
    }
    const bool linked = ::link(draft.c_str(), file.c_str()) == 0 || errno == EEXIST;
    const std::string linkError = Reason();
    ::unlink(draft.c_str());
    if (!linked) throw std::runtime_error("cannot create " + file.string() + ": " + linkError);
}

}  // namespace

std::string LoadDeviceSalt(const std::filesystem::path& dataDirectory) {
    const auto file = dataDirectory / kSaltFile;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // With a database server for the rest, the salt may be all the directory holds.
        std::filesystem::create_directories(dataDirectory, error);
        if (error) throw std::runtime_error("cannot create " + dataDirectory.string() + ": " + error.message());
        CreateSalt(file);
    }
    const std::string salt = ReadSalt(file);
    if (salt.size() < 32)
        throw std::runtime_error(file.string() +
                                 " holds no device salt; remove it to make a new one "
                                 "(stored device digests then no longer match new ones)");
    return salt;
}

std::string DeviceDigest(std::string_view salt, std::string_view deviceId) {
    if (salt.empty()) throw std::logic_error("DeviceDigest needs the installation's salt (LoadDeviceSalt)");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), salt.data(), static_cast<int>(salt.size()),
              reinterpret_cast<const unsigned char*>(deviceId.data()), deviceId.size(), digest, &length))
        throw std::runtime_error("HMAC-SHA256 failed");
    return Hex(digest, length);
}

}  // namespace backend
