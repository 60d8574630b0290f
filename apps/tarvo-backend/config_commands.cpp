// config set / show: what an application receives, per package, store platform and kind.
#include <fstream>
#include <iostream>
#include <sstream>

#include "apps/tarvo-backend/command_line.hpp"
#include "backend/limited_json.hpp"
#include "backend/request_fields.hpp"
#include "backend/service.hpp"

namespace tarvo_backend {
namespace {

struct Target {
    std::string package;
    std::string platform = "Google_PlayStore";
    std::string kind;

    void AddOptions(CLI::App* command) {
        command->add_option("--package", package, "Package identifier")->required();
        command->add_option("--platform", platform, "Store platform name")->capture_default_str();
        command->add_option("--kind", kind, "preconfig, ads, house-ads or editor")->required();
    }

    // The checked application and kind; a name the service would never serve is an error.
    std::pair<backend::AppKey, backend::ConfigKind> Checked() const {
        if (!backend::IsPackageIdentifier(package))
            throw CommandError("not a package identifier: \"" + package + "\" (letters, digits, '.', '_', '-')");
        if (!backend::IsKnownPlatform(platform)) {
            std::string known;
            for (const auto name : backend::kPlatformNames) known += (known.empty() ? "" : ", ") + std::string(name);
            throw CommandError("unknown platform \"" + platform + "\" (" + known + ")");
        }
        const auto configKind = backend::ConfigKindFromName(kind);
        if (!configKind) throw CommandError("unknown kind \"" + kind + "\" (preconfig, ads, house-ads, editor)");
        return {{package, platform}, *configKind};
    }
};

nlohmann::json ReadJsonObject(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw CommandError("cannot read " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = backend::ParseLimitedJson(text.str());
    if (!parsed.document) throw CommandError(file.string() + ": " + parsed.problem);
    if (!parsed.document->is_object()) throw CommandError(file.string() + " does not hold a JSON object");
    return std::move(*parsed.document);
}

}  // namespace

void AddConfigCommands(CommandLine& commands) {
    auto* config = commands.app().add_subcommand("config", "Set or show what an application receives");
    config->require_subcommand(1);

    auto set = std::make_shared<Target>();
    auto file = std::make_shared<std::string>();
    auto merge = std::make_shared<bool>(false);
    auto* configSet = config->add_subcommand(
        "set",
        "Store the studio's document of one kind, replacing the one stored (--merge lays it over that one instead). "
        "The answers are the built-in document with the studio's laid over it as a JSON merge patch.");
    set->AddOptions(configSet);
    configSet->add_flag("--merge", *merge,
                        "Lay FILE over the stored document (JSON merge patch) instead of replacing it");
    configSet->add_option("FILE", *file, "JSON file holding an object")->required()->check(kNotEmpty);
    commands.Add(configSet, [&commands, set, file, merge] {
        const auto [app, kind] = set->Checked();
        const auto document = ReadJsonObject(*file);
        const auto storage = commands.OpenForWriting();
        const std::string where = set->kind + " document for " + app.package + " on " + app.platform;
        if (*merge) {
            storage->UpdateConfig(app, kind, [&](const std::optional<std::string>& stored) {
                auto merged = nlohmann::json::object();
                if (stored) {
                    auto current = backend::ParseLimitedJson(*stored);
                    if (current.document && current.document->is_object()) merged = std::move(*current.document);
                }
                merged.merge_patch(document);
                return merged.dump();
            });
            std::cerr << "merged " << *file << " into the " << where << "\n";
        } else {
            storage->SetConfig(app, kind, document.dump());
            std::cerr << "replaced the " << where << " with " << *file
                      << " (config set --merge lays a file over the stored one instead)\n";
        }
    });

    auto show = std::make_shared<Target>();
    auto* configShow = config->add_subcommand("show", "Print the answer of one kind");
    show->AddOptions(configShow);
    commands.Add(configShow, [&commands, show] {
        const auto [app, kind] = show->Checked();
        const auto storage = commands.OpenForReading();
        backend::ServiceSettings settings;
        settings.watchConfig = false;
        backend::Service service(*storage, settings);
        std::cout << nlohmann::json::parse(service.DocumentFor(app, kind)).dump(2) << "\n";
    });
}

}  // namespace tarvo_backend
