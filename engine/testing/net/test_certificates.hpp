// Certificates for request tests, made with OpenSSL when a test starts: a test authority
// that the tests trust, and server certificates that are good or bad in one way each.
#pragma once

#include <filesystem>

namespace engine::testing {

struct CertificateFiles {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM
};

class TestCertificates {
public:
    // Writes every file into `directory`.
    explicit TestCertificates(const std::filesystem::path& directory);

    // The test authority's certificate: the file to add to the client's trust.
    std::filesystem::path authority;
    CertificateFiles localhost;         // issued by the test authority for "localhost" and 127.0.0.1
    CertificateFiles otherHost;         // issued by the test authority for "other.test"
    CertificateFiles expired;           // "localhost", expired yesterday
    CertificateFiles selfSigned;        // "localhost", signed by its own key
    CertificateFiles unknownAuthority;  // "localhost", issued by an authority nobody trusts
};

}  // namespace engine::testing
