// Debian's Chromium, headless, driven over its DevTools protocol on a pipe
// (--remote-debugging-pipe: it reads commands on descriptor 3 and writes answers and events on
// descriptor 4, each a JSON text ended by a NUL byte). One page, for the test's whole run.
#pragma once

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace console_test {

// The base64 SHA-256 of a certificate's public key, as --ignore-certificate-errors-spki-list
// takes it: the browser trusts that one server key and nothing else it would not already.
inline std::string PublicKeyPin(const std::filesystem::path& certificatePem) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(certificatePem.c_str(), "r"), std::fclose);
    if (!file) throw std::runtime_error("cannot read " + certificatePem.string());
    std::unique_ptr<X509, void (*)(X509*)> certificate(PEM_read_X509(file.get(), nullptr, nullptr, nullptr), X509_free);
    if (!certificate) throw std::runtime_error("no certificate in " + certificatePem.string());
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &der);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<std::size_t>(length), digest);
    OPENSSL_free(der);
    unsigned char encoded[64];
    const int size = EVP_EncodeBlock(encoded, digest, sizeof digest);
    return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(size));
}

inline std::string FromBase64(const std::string& text) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    const int size =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (size < 0) throw std::runtime_error("not base64");
    std::size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    bytes.resize(static_cast<std::size_t>(size) - padding);
    return bytes;
}

class HeadlessChromium {
public:
    using json = nlohmann::json;

    HeadlessChromium(const std::filesystem::path& profile, const std::vector<std::string>& flags) {
        int commands[2], answers[2];
        if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> arguments{
            "chromium", "--headless", "--remote-debugging-pipe", "--user-data-dir=" + profile.string(), "--disable-gpu",
            "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-extensions", "--disable-default-apps",
            "--disable-domain-reliability", "--disable-client-side-phishing-detection",
            "--disable-features=Translate,MediaRouter,OptimizationHints", "--metrics-recording-only",
            "--password-store=basic", "--hide-scrollbars", "--mute-audio",
            // Nothing but this machine's loopback is looked up.
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"};
        // Chromium's sandbox refuses to start as root (CI and scripts/test run as root inside a
        // network namespace): the pages it loads here are our own, from loopback.
        if (geteuid() == 0) arguments.push_back("--no-sandbox");
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        arguments.push_back("about:blank");
        const std::string log = (profile / "chromium.log").string();
        // Built before the fork: the child of a threaded process may only make async-signal-safe calls.
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            dup2(commands[0], 3);
            dup2(answers[1], 4);
            const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) {
                dup2(err, 1);
                dup2(err, 2);
            }
            execvp("chromium", argv.data());
            _exit(127);
        }
        close(commands[0]);
        close(answers[1]);
        out_ = commands[1];
        in_ = answers[0];
        const auto target = Call("Target.createTarget", {{"url", "about:blank"}});
        session_ = Call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}})["sessionId"];
        Call("Page.enable", json::object(), session_);
        Call("Runtime.enable", json::object(), session_);
    }

    ~HeadlessChromium() {
        if (out_ >= 0) close(out_);  // a closed pipe is the browser's cue to quit
        if (in_ >= 0) close(in_);
        if (pid_ > 0) {
            for (int i = 0; i < 100; ++i) {
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
                usleep(50000);
            }
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // Sends a command and returns its result; throws with the browser's error.
    json Call(const std::string& method, const json& params = json::object(), const std::string& session = "") {
        json message = {{"id", ++lastId_}, {"method", method}, {"params", params}};
        if (!session.empty()) message["sessionId"] = session;
        const std::string text = message.dump() + '\0';
        for (std::size_t sent = 0; sent < text.size();) {
            const auto wrote = write(out_, text.data() + sent, text.size() - sent);
            if (wrote <= 0) throw std::runtime_error("the browser stopped reading (" + method + ")");
            sent += static_cast<std::size_t>(wrote);
        }
        for (;;) {
            json answer = Next();
            if (answer.value("id", -1) != lastId_) continue;
            if (answer.contains("error")) throw std::runtime_error(method + ": " + answer["error"].dump());
            return answer["result"];
        }
    }

    json OnPage(const std::string& method, const json& params = json::object()) {
        return Call(method, params, session_);
    }

    // Runs `action` (which navigates) and waits for the page it leads to to load.
    template <class Action>
    void AndWaitForLoad(Action&& action) {
        loaded_ = false;
        action();
        while (!loaded_) Next();
    }

    void Navigate(const std::string& url) {
        AndWaitForLoad([&] { OnPage("Page.navigate", {{"url", url}}); });
        // A load event of the page before (about:blank at the start) may come late.
        const std::string arrived = "document.readyState === 'complete' && location.href === " + json(url).dump();
        while (Evaluate(arrived) != true) AndWaitForLoad([] {});
    }

    // The value of a script expression in the page (a text, number or boolean).
    json Evaluate(const std::string& expression) {
        const auto result = OnPage("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
        if (result.contains("exceptionDetails")) throw std::runtime_error(expression + ": " + result.dump());
        return result["result"].value("value", json());
    }

    std::string Text() { return Evaluate("document.body.innerText").get<std::string>(); }

    void Viewport(int width, int height, bool mobile) {
        OnPage("Emulation.setDeviceMetricsOverride",
               {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", mobile}});
    }

    // The page as a PNG, the whole of it.
    std::string Screenshot() {
        return FromBase64(OnPage("Page.captureScreenshot", {{"format", "png"}, {"captureBeyondViewport", true}})["data"]
                              .get<std::string>());
    }

private:
    json Next() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            if (const auto end = buffer_.find('\0'); end != std::string::npos) {
                json message = json::parse(buffer_.substr(0, end));
                buffer_.erase(0, end + 1);
                if (message.value("method", "") == "Page.loadEventFired") loaded_ = true;
                return message;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) throw std::runtime_error("the browser said nothing for a minute");
            pollfd ready{in_, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[65536];
            const auto got = read(in_, chunk, sizeof chunk);
            if (got <= 0) throw std::runtime_error("the browser quit");
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
    int lastId_ = 0;
    bool loaded_ = false;
    std::string session_;
    std::string buffer_;
};

}  // namespace console_test
