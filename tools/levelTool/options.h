// The command line of a level tool command, read by one table-driven
// parser: every command lists its options and operands, and the parser
// handles help, values, "--" and the usage errors the same way for all.
#ifndef ISOBOX_TOOLS_LEVELTOOL_OPTIONS_H
#define ISOBOX_TOOLS_LEVELTOOL_OPTIONS_H

#include <functional>
#include <string>
#include <vector>

namespace levelTool {

// Takes an option's value; returns "" when it is fine, else the usage
// message ("--camera needs 0, 1, 2 or 3, not '7'").
using ValueReader = std::function<std::string(const std::string &value)>;

struct Option {
  const char *name;      // "--level", "-o"
  ValueReader value;     // for an option that takes a value
  bool *flag = nullptr;  // for one that takes none: set when given
  // For an option the command cannot do without: the usage message when it
  // is missing ("no output given (-o FILE)").
  const char *missing = nullptr;
};

struct CommandLine {
  const char *command;  // "play"
  std::string help;     // printed for --help or -h
  std::vector<Option> options;
  const char *operand;  // what an operand is, for the messages: "FILE"
  // Where the operands go: exactly one into `one`, or one or more into
  // `many`.
  std::string *one = nullptr;
  std::vector<std::string> *many = nullptr;
};

// Reads argv[1..argc-1]: the options of the table (each value in the next
// argument), --help or -h, and "--", after which every argument is an
// operand; any other argument is an operand, "-" included. Returns -1 when
// the command goes on, else the exit status to end with: 0 after the help,
// 1 after a usage error, which it has reported.
int parseCommandLine(int argc, char **argv, const CommandLine &line);

// "isobox-tool: COMMAND: message" and where the help is, on standard
// error; returns 1. A null command is the tool's own.
int usageError(const char *command, const std::string &message);
// "FILE: what is wrong" on standard error, after what standard output
// holds so far; returns 1.
int fileError(const std::string &file, const std::string &what);

// Value readers: a level number from 1 to 65535 (`what` names it in the
// message: "level", "board"), a text taken as it stands.
ValueReader levelNumberValue(int *number, const char *what = "level");
ValueReader textValue(std::string *text, bool *given = nullptr);

// The value of a "--level N" option: a number from 1 to 65535. False for
// anything else.
bool parseLevelNumber(const std::string &text, int *number);

}  // namespace levelTool

#endif
