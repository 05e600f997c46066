// The commands of isobox-tool.
#ifndef ISOBOX_TOOLS_LEVELTOOL_COMMANDS_H
#define ISOBOX_TOOLS_LEVELTOOL_COMMANDS_H

namespace levelTool {

// Runs the tool on its command line and returns the exit status: 0 done,
// 1 invalid input or usage.
int run(int argc, char **argv);

int infoCommand(int argc, char **argv);  // argv[0] is "info"
int playCommand(int argc, char **argv);  // argv[0] is "play"
int buildCommand(int argc, char **argv);
int exportCommand(int argc, char **argv);
int renderCommand(int argc, char **argv);
int solveCommand(int argc, char **argv);   // solve_command.cpp
int importXsbCommand(int argc, char **argv);  // xsb_command.cpp

}  // namespace levelTool

#endif
