#pragma once

namespace pixadj::tool {

// Each subcommand of the pixadj command: argv[0] is the subcommand's name.
// Exit codes: 0 success, 1 a failed outcome, 2 a usage or settings error.
int runCommand(int argc, char** argv);      // run
int explainCommand(int argc, char** argv);  // explain
int checkStdCommand(int argc, char** argv); // check-std
int rawInfoCommand(int argc, char** argv);  // raw-info
int tableCommand(int argc, char** argv);    // table
int simCommand(int argc, char** argv);      // sim
int devicesCommand(int argc, char** argv);  // devices
int reportCommand(int argc, char** argv);   // report
int mapCommand(int argc, char** argv);      // map
int exportCommand(int argc, char** argv);   // export

} // namespace pixadj::tool
