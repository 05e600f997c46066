// The manual pages isobox(6) and isobox-tool(6), as the build makes them:
// every option that a program's help names is in its page, every command
// of the tool has its entry, and groff and man find nothing to warn about.
// docs/usage.md is held to the same helps: each program and command has its
// section there, with its usage lines as the help prints them and every
// option the help names.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/level_bytes.h"
#include "support/programs.h"

namespace {

using lvbytes::ProgramRun;
using lvbytes::readFile;
using programs::run;

std::string page(const std::string &name) { return std::string(ISOBOX_MAN_DIR) + "/" + name; }

// The page's source as a reader sees its words: without font changes and
// zero-width marks, and with \- as the hyphen it prints.
std::string wordsOf(const std::string &roff) {
  std::string s = std::regex_replace(roff, std::regex(R"re(\\f[BIRP])re"), "");
  s = std::regex_replace(s, std::regex(R"re(\\&)re"), "");
  s = std::regex_replace(s, std::regex(R"re(\\-)re"), "-");
  return s;
}

// The options a help text names: words that start with - or -- and a
// letter, standing on their own (not the hyphen of "Ctrl-C").
std::set<std::string> optionsIn(const std::string &help) {
  std::set<std::string> out;
  const std::regex option(R"re((?:^|[^A-Za-z0-9_-])(--?[A-Za-z][A-Za-z0-9-]*))re");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
    out.insert((*it)[1]);
  return out;
}

bool names(const std::string &words, const std::string &option) {
  return std::regex_search(words, std::regex("(^|[^A-Za-z0-9_-])" + option + "($|[^A-Za-z0-9_-])"));
}

// The commands the tool's help lists: "  NAME ARGS..." under "commands:".
std::vector<std::string> toolCommands(const std::string &help) {
  std::vector<std::string> out;
  std::istringstream in(help.substr(help.find("\ncommands:\n")));
  const std::regex entry(R"re(^  ([a-z][a-z-]*)( .*)?$)re");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) out.push_back(m[1]);
  }
  return out;
}

// One help text: the page it belongs in, the program or command it is the
// help of ("isobox-tool solve"), and what it printed.
struct Help {
  std::string page, program, text;
};

// The game's help, the tool's and each command's, in that order.
std::vector<Help> everyHelp() {
  std::vector<Help> helps;
  const ProgramRun gameHelp = run(ISOBOX_GAME_PATH, {"--help"});
  EXPECT_EQ(gameHelp.status, 0) << gameHelp.err;
  helps.push_back({"isobox.6", "isobox", gameHelp.out});
  const ProgramRun toolHelp = run(ISOBOX_TOOL_PATH, {"--help"});
  EXPECT_EQ(toolHelp.status, 0) << toolHelp.err;
  helps.push_back({"isobox-tool.6", "isobox-tool", toolHelp.out});
  for (const std::string &c : toolCommands(toolHelp.out)) {
    if (c == "help") continue;  // its help is the list above
    const ProgramRun r = run(ISOBOX_TOOL_PATH, {c, "--help"});
    EXPECT_EQ(r.status, 0) << c << ": " << r.err;
    helps.push_back({"isobox-tool.6", "isobox-tool " + c, r.out});
  }
  return helps;
}

// The lines of a help up to its first blank line: how it is called.
std::string usageOf(const std::string &help) { return help.substr(0, help.find("\n\n")); }

// The section of a Markdown text whose heading is `title` in backticks, up
// to the next heading; empty when there is none.
std::string sectionOf(const std::string &text, const std::string &title) {
  const std::regex heading("(^|\n)#+ `" + std::regex_replace(title, std::regex("[-+]"), "\\$&") + "`\n");
  std::smatch m;
  if (!std::regex_search(text, m, heading)) return "";
  const size_t start = size_t(m.position(0) + m.length(0));
  const size_t end = text.find("\n#", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ManPages, EveryOptionOfEveryHelpIsInThePage) {
  const std::vector<Help> helps = everyHelp();
  const std::vector<std::string> commands = toolCommands(helps[1].text);
  ASSERT_GE(commands.size(), 8u) << helps[1].text;
  std::set<std::string> seen;
  for (const Help &h : helps) {
    SCOPED_TRACE(h.program + " --help");
    const std::string words = wordsOf(readFile(page(h.page)));
    ASSERT_FALSE(words.empty()) << page(h.page);
    for (const std::string &o : optionsIn(h.text)) {
      EXPECT_TRUE(names(words, o)) << h.page << " does not name " << o;
      seen.insert(o);
    }
  }
  // Some that the helps are known to name, so that a help that is read
  // wrong cannot pass for one without options.
  for (const char *o : {"-w", "--scale", "--help", "-o", "--max-memory", "--all"}) EXPECT_TRUE(seen.count(o)) << o;

  // Each command has an entry of its own, its name in bold at the start of
  // a tagged paragraph.
  const std::string tool = wordsOf(readFile(page("isobox-tool.6")));
  for (const std::string &c : commands) {
    EXPECT_TRUE(std::regex_search(tool, std::regex("\\n\\.(TP|TQ)\\n\\.B[IR]? " + c + "( |\\n)")))
        << "isobox-tool.6 has no entry for the command " << c;
  }
}

TEST(UsageGuide, EachProgramAndCommandHasItsUsageAndEveryOptionOfItsHelp) {
  const std::string guide = readFile(std::string(ISOBOX_SOURCE_DIR) + "/docs/usage.md");
  ASSERT_FALSE(guide.empty());
  const std::vector<Help> helps = everyHelp();
  ASSERT_GE(helps.size(), 9u);
  for (const Help &h : helps) {
    SCOPED_TRACE(h.program + " --help");
    const std::string section = sectionOf(guide, h.program);
    ASSERT_FALSE(section.empty()) << "docs/usage.md has no section headed `" << h.program << "`";
    EXPECT_NE(section.find(usageOf(h.text)), std::string::npos)
        << "the section of " << h.program << " does not show its usage as the help prints it:\n"
        << usageOf(h.text);
    for (const std::string &o : optionsIn(h.text))
      EXPECT_TRUE(names(section, o)) << "the section of " << h.program << " does not name " << o;
  }
}

// A section ends at the next heading, so an option told under another
// command does not count for this one.
TEST(UsageGuide, ASectionEndsAtTheNextHeading) {
  const std::string text = "# Top\n\n## `isobox-tool`\nall\n\n### `isobox-tool play`\n--level\n## Other\n--fast\n";
  EXPECT_EQ(sectionOf(text, "isobox-tool play"), "--level");
  EXPECT_EQ(sectionOf(text, "isobox-tool"), "all\n");
  EXPECT_EQ(sectionOf(text, "isobox-tool solve"), "");
  EXPECT_EQ(usageOf("usage: a B\n       a C\n\nmore\n"), "usage: a B\n       a C");
}

// The option matching holds in the cases where a plain search would not.
TEST(ManPages, AnOptionIsNamedOnlyAsAWholeWord) {
  EXPECT_EQ(optionsIn("  -w  play; --scale=N; [--max-states M] Ctrl-C fewest-moves 'COMMAND --help'"),
            (std::set<std::string>{"-w", "--scale", "--max-states", "--help"}));
  EXPECT_TRUE(names(wordsOf(".BI \\-\\-scale= N\n"), "--scale"));
  EXPECT_FALSE(names("--levels", "--level"));
  EXPECT_FALSE(names("--max-states", "--max"));
  EXPECT_FALSE(names("-ow", "-o"));
}

TEST(ManPages, GroffAndManWarnOfNothing) {
  for (const std::string name : {"isobox.6", "isobox-tool.6"}) {
    SCOPED_TRACE(name);
    const std::string text = readFile(page(name));
    EXPECT_EQ(text.rfind(".\\\"", 0), 0u);
    EXPECT_NE(text.find("\n.TH " + std::string(name == "isobox.6" ? "ISOBOX" : "ISOBOX-TOOL") + " 6 \"" +
                        ISOBOX_RELEASE_DATE + "\" \"isobox " + ISOBOX_VERSION + "\""),
              std::string::npos);
    EXPECT_FALSE(std::regex_search(text, std::regex("@[A-Za-z_]+@"))) << "a placeholder the build did not fill";
    const ProgramRun groff = run("/usr/bin/groff", {"-man", "-ww", "-z", page(name)});
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.out + groff.err, "");
    const ProgramRun man = run("/usr/bin/env", {"MANWIDTH=80", "LC_ALL=C.UTF-8", "/usr/bin/man", "--warnings",
                                                "-E", "UTF-8", "-l", page(name)});
    EXPECT_EQ(man.status, 0) << man.err;
    EXPECT_EQ(man.err, "");
    for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"})
      EXPECT_NE(man.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  }
}

}  // namespace
