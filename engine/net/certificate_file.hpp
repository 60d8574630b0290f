// Checks a file of certificate authorities before it is trusted: the request facility reads
// PEM certificates only, and a file of anything else would quietly fail every request.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// None when `file` holds one or more PEM certificates and nothing damaged; otherwise what is
// wrong, in words that start with the file's name.
std::optional<std::string> CertificateFileProblem(const std::filesystem::path& file);

}  // namespace engine
