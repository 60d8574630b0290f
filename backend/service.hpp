// The backend's endpoints, apart from the transport: pre-configuration, the advertising and
// house-advert configurations, the editor configuration behind a bearer token, and the
// analytics sessions. Every request is answered and journaled; nothing here throws.
#pragma once

#include <string>
#include <utility>

#include "backend/answer.hpp"
#include "backend/storage.hpp"

namespace backend {

struct ServiceSettings {
    // The base address at which clients reach this service ("https://127.0.0.1:8443"); the
    // configuration addresses of the pre-configuration answer point back at it.
    std::string publicUrl;
};

class Service {
public:
    Service(Storage& storage, ServiceSettings settings) : storage_(storage), settings_(std::move(settings)) {}

    Answer Handle(const Request& request);

    // What an application receives for `kind` when the studio has set nothing, with the
    // studio's document (if any) laid over it.
    std::string DocumentFor(const AppKey& app, ConfigKind kind);

private:
    Answer Route(const Request& request, JournalEntry& journal);
    Answer FormEndpoint(const Request& request, JournalEntry& journal, ConfigKind kind);
    Answer EditorConfig(const Request& request, std::string_view rest);
    Answer Analytics(const Request& request, JournalEntry& journal, std::string_view query);

    Storage& storage_;
    ServiceSettings settings_;
};

// A package identifier the service takes: letters, digits, '.', '_' and '-', 1 to 255 of them.
bool IsPackageIdentifier(std::string_view text);
// One of the store platforms' names ("Google_PlayStore", ...).
bool IsKnownPlatform(std::string_view name);
extern const char* const kPlatformNames[4];

// The store platform's name for the platform code of an editor-configuration path.
std::optional<std::string> PlatformForCode(std::string_view code);

}  // namespace backend
