#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace pixadj::tool {

// Exit statuses of every command: 0 success, 1 a failed outcome, 2 a usage
// or setup error (nothing ran).
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// What a command does once the command line is read: its exit status.
using CommandAction = std::function<int()>;

// Each adds its command to the command line, with its options and help
// texts, and gives what runs it.
CommandAction addRunCommand(CLI::App& pixadj);
CommandAction addExplainCommand(CLI::App& pixadj);
CommandAction addCheckStdCommand(CLI::App& pixadj);
CommandAction addRawInfoCommand(CLI::App& pixadj);
CommandAction addTableCommand(CLI::App& pixadj);
CommandAction addSimCommand(CLI::App& pixadj);
CommandAction addDevicesCommand(CLI::App& pixadj);
CommandAction addReportCommand(CLI::App& pixadj);
CommandAction addMapCommand(CLI::App& pixadj);
CommandAction addExportCommand(CLI::App& pixadj);
CommandAction addHistoryCommand(CLI::App& pixadj);
CommandAction addPlantSyncCommand(CLI::App& pixadj);
CommandAction addPlantInitCommand(CLI::App& pixadj);
CommandAction addPlantViewCommand(CLI::App& pixadj);

// The whole pixadj command line (argv[0] the program, then the command and
// its arguments): reads it with one parser and runs the command. Returns the
// exit status.
int pixadjCommand(int argc, char** argv);

} // namespace pixadj::tool
