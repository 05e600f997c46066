/*
 * Walks a command line once from left to right, handing each option's value to its reader and
 * gathering the rest as operands, then checks that nothing required is absent. The parser returns
 * -1 when the command should go on, and otherwise the exit status: 0 after help, 1 after a usage
 * error. Values are stored as they are met, so an error further along leaves the earlier ones set.
 */
#include "levelTool/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "levelio/quote.h"
#include "shell/standardoutput.h"

namespace levelTool {

namespace {

bool isHelp(const std::string &arg) { return arg == "--help" || arg == "-h"; }
// A lone "-" is too short to be an option and counts as an operand.
bool looksLikeOption(const std::string &arg) { return arg.size() > 1 && arg[0] == '-'; }

const Option *optionNamed(const CommandLine &line, const std::string &name) {
  for (const Option &o : line.options)
    if (name == o.name) return &o;
  return nullptr;
}

}  // namespace

int usageError(const char *command, const std::string &message) {
  // Output still buffered goes out first, so that it comes before the message on stderr.
  flushOut();
  if (command) {
    std::fprintf(stderr, "isobox-tool: %s: %s\n", command, message.c_str());
    std::fprintf(stderr, "Run 'isobox-tool %s --help' for help.\n", command);
  } else {
    std::fprintf(stderr, "isobox-tool: %s\n", message.c_str());
    std::fprintf(stderr, "Run 'isobox-tool --help' for help.\n");
  }
  return 1;
}

int fileError(const std::string &file, const std::string &what) {
  flushOut();
  std::fprintf(stderr, "%s: %s\n", file.c_str(), what.c_str());
  return 1;
}

int parseCommandLine(int argc, char **argv, const CommandLine &line) {
  std::vector<std::string> all;
  std::vector<std::string> *operands = line.many ? line.many : &all;
  std::vector<const Option *> given;
  bool optionsDone = false;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (optionsDone || !looksLikeOption(a)) {
      operands->push_back(a);
      continue;
    }
    if (isHelp(a)) {
      writeOut(line.help);
      return 0;
    }
    if (a == "--") {
      optionsDone = true;
      continue;
    }
    const Option *o = optionNamed(line, a);
    if (!o) return usageError(line.command, "unknown option " + quotedInput(a));
    given.push_back(o);
    if (o->flag) {
      *o->flag = true;
      continue;
    }
    if (i + 1 >= argc) return usageError(line.command, a + " needs a value");
    // The next argument is taken whatever it looks like: "--level -1" hands "-1" to the reader,
    // which rejects it by range.
    const std::string problem = o->value(argv[++i]);
    if (!problem.empty()) return usageError(line.command, problem);
  }
  const std::string what = line.operand;
  if (operands->empty()) return usageError(line.command, "no " + what + " given");
  if (!line.many && operands->size() > 1)
    return usageError(line.command, "one " + what + " only, not also " + quotedInput((*operands)[1]));
  for (const Option &o : line.options) {
    if (!o.missing) continue;
    bool found = false;
    // Comparing addresses works because optionNamed returns pointers into line.options itself.
    for (const Option *g : given) found = found || g == &o;
    if (!found) return usageError(line.command, o.missing);
  }
  if (line.one) *line.one = (*operands)[0];
  return -1;
}

bool parseLevelNumber(const std::string &text, int *number) {
  char *end = nullptr;
  errno = 0;
  long n = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test, since strtol then stops at the terminating zero as it does
  // after a good number. "12x" stops at the x, "0" and "65536" fall outside the range, and in each
  // case *number stays untouched.
  if (text.empty() || *end != '\0' || errno != 0 || n < 1 || n > 65535) return false;
  *number = static_cast<int>(n);
  return true;
}

ValueReader levelNumberValue(int *number, const char *what) {
  return [number, what](const std::string &v) -> std::string {
    if (parseLevelNumber(v, number)) return "";
    return std::string("--level needs a ") + what + " number from 1 to 65535, not " + quotedInput(v);
  };
}

// An empty value is accepted, so `given`, which may be null, is what tells it from an option left
// out.
ValueReader textValue(std::string *text, bool *given) {
  return [text, given](const std::string &v) -> std::string {
    *text = v;
    if (given) *given = true;
    return "";
  };
}

}  // namespace levelTool
