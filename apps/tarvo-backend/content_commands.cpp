// content add / list: the studio's downloadable content, served at /content/NAME.
#include <iostream>
#include <nlohmann/json.hpp>

#include "apps/tarvo-backend/command_line.hpp"
#include "backend/content.hpp"

namespace tarvo_backend {

void AddContentCommands(CommandLine& commands) {
    auto* content = commands.app().add_subcommand("content", "Downloadable content, served at /content/NAME");
    content->require_subcommand(1);

    auto file = std::make_shared<std::string>();
    auto name = std::make_shared<std::string>();
    auto* add = content->add_subcommand("add", "Add FILE (or replace the one of its name); downloads resume onto it");
    add->add_option("FILE", *file, "The file to serve")->required()->check(kNotEmpty);
    add->add_option("--as", *name, "The name it is served under (default: the file's own name)");
    commands.Add(add, [&commands, file, name] {
        const std::filesystem::path source(*file);
        const std::string served = name->empty() ? source.filename().string() : *name;
        backend::ContentStore store(backend::ContentDirectory(commands.DataDirectory()));
        try {
            const auto item = store.Add(source, served);
            std::cerr << "content " << item.name << ": " << item.bytes << " bytes, ETag " << item.etag
                      << ", served at /content/" << item.name << "\n";
        } catch (const std::runtime_error& error) {
            throw CommandError(error.what());
        }
    });

    auto* list = content->add_subcommand("list", "Print the content, one JSON line each");
    commands.Add(list, [&commands] {
        const auto directory = backend::ContentDirectory(commands.DataDirectory());
        std::error_code error;
        if (!std::filesystem::is_directory(directory, error))
            throw CommandError("no content in " + commands.DataDirectory().string() + " (content add FILE adds some)");
        for (const auto& item : backend::ContentStore(directory).List())
            std::cout << nlohmann::json{{"name", item.name}, {"bytes", item.bytes}, {"etag", item.etag},
                                        {"added", item.added}}
                             .dump()
                      << "\n";
    });
}

}  // namespace tarvo_backend
