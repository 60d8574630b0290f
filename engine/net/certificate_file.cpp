#include "engine/net/certificate_file.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "engine/assets/text_file.hpp"

namespace engine {

std::optional<std::string> CertificateFileProblem(const std::filesystem::path& file) {
    const std::string name = file.string();
    const auto text = ReadTextFile(file);
    if (!text) return name + " cannot be read";
    if (text->empty()) return name + " is empty";
    BIO* input = BIO_new_mem_buf(text->data(), static_cast<int>(text->size()));
    if (!input) return name + " cannot be read";
    int certificates = 0;
    ERR_clear_error();
    while (X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr)) {
        ++certificates;
        X509_free(certificate);
    }
    // Reading ends at the first block that is not a certificate; only the end of the text is
    // a clean end.
    const unsigned long last = ERR_peek_last_error();
    const bool cleanEnd = ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE;
    ERR_clear_error();
    BIO_free(input);
    if (certificates > 0 && cleanEnd) return std::nullopt;
    if (certificates > 0) return name + " holds a damaged PEM certificate";
    if (text->find("PRIVATE KEY-----") != std::string::npos) return name + " holds a private key, not a certificate";
    if (static_cast<unsigned char>(text->front()) == 0x30)
        return name + " is DER, not PEM (openssl x509 -inform der converts it)";
    return name + " holds no PEM certificate";
}

}  // namespace engine
