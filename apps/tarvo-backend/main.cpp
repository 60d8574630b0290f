// tarvo-backend: the backend service a studio runs for its games, and the commands that set
// what the games receive and show what they sent. See backend/README.md.
#include "apps/tarvo-backend/command_line.hpp"

int main(int argc, char** argv) {
    tarvo_backend::CommandLine commands;
    tarvo_backend::AddServeCommand(commands);
    tarvo_backend::AddConfigCommands(commands);
    tarvo_backend::AddTokenCommands(commands);
    tarvo_backend::AddRecordCommands(commands);
    tarvo_backend::AddAnalyticsCommand(commands);
    tarvo_backend::AddContentCommands(commands);
    return commands.Run(argc, argv);
}
