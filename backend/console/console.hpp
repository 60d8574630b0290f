// The studio's console under /console/: server-drawn pages over the analytics, the
// configuration documents and the request journal, behind a console token. A login keeps a
// session cookie (HttpOnly, Secure, SameSite=Strict, eight hours); every change carries the
// session's own form token; pages never show a token or a device identifier.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/answer.hpp"
#include "backend/console/login_throttle.hpp"
#include "backend/storage.hpp"

namespace backend::console {

inline constexpr std::string_view kCookieName = "__Host-tarvo-console";
inline constexpr std::chrono::hours kSessionLifetime{8};

// A document the console refused, shown again with the reason.
struct RefusedDocument {
    ConfigKind kind;
    std::string submitted, problem;
};

class Console {
public:
    // What a game receives for a kind when the studio has stored nothing.
    using BuiltInDocument = std::function<std::string(const AppKey&, ConfigKind)>;

    Console(Storage& storage, BuiltInDocument builtIn);

    static bool Serves(std::string_view path) { return path == "/console" || path.starts_with("/console/"); }
    // Safe from several threads; may block on storage. Fills in the form's field names.
    Answer Handle(const Request& request, std::vector<std::string>& fields);

private:
    struct Session {
        std::string secret;  // the cookie's value
    };

    Answer Login(const Request& request, std::vector<std::string>& fields);
    Answer Logout(const Request& request, const Session& session);
    Answer SaveConfig(const Request& request, const Session& session, std::vector<std::string>& fields);
    Answer Page(std::string_view path, std::string_view query, const Session& session);
    Answer ConfigPage(const Session& session, std::optional<AppKey> app, const std::string& saved,
                      const std::optional<RefusedDocument>& refused);
    std::optional<Session> SessionOf(const Request& request);

    Storage& storage_;
    BuiltInDocument builtIn_;
    LoginThrottle throttle_;
};

// The form token of the session whose cookie holds `secret`: derived, so nothing more is kept.
std::string CsrfToken(std::string_view secret);

}  // namespace backend::console
