/*
 * Generates EC keys and X.509 certificates with OpenSSL and writes them as PEM files for TLS
 * tests. The constructor first makes an authority and has it sign three server certificates (good,
 * wrong host, expired), then adds a self-signed one and one from a second authority. For a server
 * certificate, NewKey makes the key pair, Issue builds and signs, and Write stores both parts. A
 * failed Check throws and leaves files already written in place.
 */
#include "engine/testing/net/test_certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace engine::testing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr long kDay = 24 * 60 * 60;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    Check(key != nullptr, "key generation failed");
    return key;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context lets OpenSSL derive a value from the certificates, such as the hash of the
    // subject's key. The issuer goes first, then the subject.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "bad extension");
    // X509_add_ext stores a copy, so the extension still has to be freed here.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Issued by `issuer` (signed with `issuerKey`), or self-signed when `issuer` is none.
Certificate Issue(EVP_PKEY* key, const char* commonName, const char* altNames, bool authority, X509* issuer,
                  EVP_PKEY* issuerKey, long validFrom, long validTo, long serial) {
    Certificate certificate(X509_new(), &X509_free);
    X509* cert = certificate.get();
    // The field counts from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Both times are offsets in seconds from now, so -kDay (-86400) is this time yesterday.
    X509_gmtime_adj(X509_getm_notBefore(cert), validFrom);
    X509_gmtime_adj(X509_getm_notAfter(cert), validTo);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    if (authority) {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert, signer, NID_basic_constraints, "CA:FALSE");
        AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert, signer, NID_subject_alt_name, altNames);
    }
    // The hash is taken from the certificate's public key, which therefore has to be set by now.
    AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the fields and extensions above. Without an
    // issuer key, the certificate's own key signs.
    Check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing failed");
    return certificate;
}

void WritePem(const std::filesystem::path& file, X509* certificate, EVP_PKEY* key) {
    FILE* out = std::fopen(file.c_str(), "w");
    Check(out != nullptr, "cannot write a file");
    // Writes the certificate when there is one, else the key, unencrypted since no cipher is
    // given. The file is closed before the check can throw.
    const bool ok = certificate ? PEM_write_X509(out, certificate) == 1
                                : PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(out);
    Check(ok, "cannot write PEM");
}

CertificateFiles Write(const std::filesystem::path& directory, const std::string& stem, X509* certificate,
                       EVP_PKEY* key) {
    CertificateFiles files{directory / (stem + ".pem"), directory / (stem + ".key")};
    WritePem(files.certificate, certificate, nullptr);
    WritePem(files.key, nullptr, key);
    return files;
}

}  // namespace

TestCertificates::TestCertificates(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    constexpr const char* kLocal = "DNS:localhost,IP:127.0.0.1";
    const Key authorityKey = NewKey();
    const Certificate authorityCert =
        Issue(authorityKey.get(), "Hexabrawl Test Authority", nullptr, true, nullptr, nullptr, -kDay, 30 * kDay, 1);
    // The certificate alone is written; the authority's key stays in memory and is freed when the
    // constructor ends.
    authority = directory / "authority.pem";
    WritePem(authority, authorityCert.get(), nullptr);

    const auto issued = [&](const std::string& stem, const char* altNames, long from, long to, long serial) {
        const Key key = NewKey();
        const Certificate cert =
            Issue(key.get(), "server", altNames, false, authorityCert.get(), authorityKey.get(), from, to, serial);
        return Write(directory, stem, cert.get(), key.get());
    };
    localhost = issued("localhost", kLocal, -kDay, 30 * kDay, 2);
    otherHost = issued("other-host", "DNS:other.test", -kDay, 30 * kDay, 3);
    // Same names and issuer as `localhost`, but valid from three days ago until yesterday.
    expired = issued("expired", kLocal, -3 * kDay, -kDay, 4);

    const Key selfKey = NewKey();
    const Certificate selfCert =
        Issue(selfKey.get(), "localhost", kLocal, false, nullptr, nullptr, -kDay, 30 * kDay, 5);
    selfSigned = Write(directory, "self-signed", selfCert.get(), selfKey.get());

    const Key strangerKey = NewKey();
    // This authority's certificate is not written to a file, so the directory holds a leaf whose
    // issuer cannot be found there.
    const Certificate strangerCert =
        Issue(strangerKey.get(), "Unknown Authority", nullptr, true, nullptr, nullptr, -kDay, 30 * kDay, 6);
    const Key leafKey = NewKey();
    const Certificate leafCert =
        Issue(leafKey.get(), "server", kLocal, false, strangerCert.get(), strangerKey.get(), -kDay, 30 * kDay, 7);
    unknownAuthority = Write(directory, "unknown-authority", leafCert.get(), leafKey.get());
}

}  // namespace engine::testing
