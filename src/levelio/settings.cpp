/*
 * Turns the player's choices into text and back, and decides for a run whether they may be stored.
 * load() sets keep_ only when the file is absent or parses; save() refuses while it is unset, so
 * load() must come first. text() and parse() walk the same table of names.
 */
#include "levelio/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "levelio/readfile.h"
#include "levelio/textfields.h"
#include "levelio/writefile.h"

namespace {

const char *const firstLine = "isobox settings 1";
// Two short lines; anything much larger is none of ours.
constexpr size_t largestFile = 4096;

// Ties a name in the file to its field by pointer to member, so that a new choice needs a row in
// the table and no code in text() or parse().
struct Named {
  const char *name;
  bool Choices::*choice;
};
const Named named[] = {{"animation", &Choices::animation}, {"sound", &Choices::sound}};

}  // namespace

std::string SettingsFile::defaultPath(const char *xdgConfigHome, const char *home) {
  if (xdgConfigHome && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + "/isobox/settings";
  if (home && home[0]) return std::string(home) + "/.config/isobox/settings";
  return std::string();
}

std::string SettingsFile::defaultPath() { return defaultPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

std::string SettingsFile::text(const Choices &c) {
  std::string t = std::string(firstLine) + "\n";
  for (const Named &n : named) t += std::string(n.name) + "\t" + (c.*n.choice ? "on" : "off") + "\n";
  return t;
}

bool SettingsFile::parse(const std::string &text, Choices *c, std::string *why) {
  // Starts from the defaults, so a choice left out is on, and reaches `c` only when the whole text
  // is good.
  Choices read;
  std::vector<bool> seen(sizeof named / sizeof named[0], false);
  const bool ok = readRecordLines(text, firstLine, 2, [&](const std::vector<std::string> &f) -> std::string {
    for (size_t i = 0; i < seen.size(); i++) {
      if (f[0] != named[i].name) continue;
      if (seen[i]) return "\"" + f[0] + "\" is given twice";
      seen[i] = true;
      if (f[1] != "on" && f[1] != "off") return "\"" + f[0] + "\" is neither on nor off";
      read.*named[i].choice = f[1] == "on";
      return "";
    }
    return "no setting is called \"" + f[0] + "\"";
  }, why);
  if (ok) *c = read;
  return ok;
}

// Returns false in every case, so that load() can report and fail in one statement.
bool SettingsFile::complain(const std::string &line) {
  if (say)
    say(line);
  else {
    std::fprintf(stderr, "isobox: %s\n", line.c_str());
    std::fflush(stderr);
  }
  return false;
}

bool SettingsFile::load(const std::string &path) {
  path_ = path;
  keep_ = false;
  saveFailed_ = false;
  choices = Choices();
  if (path.empty())
    return complain("neither XDG_CONFIG_HOME nor HOME is set, so there is no place for the settings file: "
                    "the choices made with A and M are kept for this run only");
  std::string text, why;
  InputProblem problem;
  // A read that succeeds with more than 4096 bytes is made an error here, so it never gets to
  // parse().
  if (readFileUpTo(path, regularFilesOnly, largestFile, &text, &problem) && text.size() > largestFile)
    problem.error = EFBIG;
  if (problem.error == ENOENT) {
    keep_ = true;
    return true;
  }
  if (problem.error == EFBIG) why = "it is far too large";
  else if (!problem.none()) why = problem.text();
  else if (parse(text, &choices, &why)) {
    keep_ = true;
    return true;
  }
  choices = Choices();
  return complain("the settings file " + path + " cannot be used (" + why +
                  "): the game takes the defaults (sound and animation on) and leaves the file as it is");
}

bool SettingsFile::save() {
  if (!keep_) return false;
  // The directory comes first, because the file is written into it; a failure there skips the
  // write.
  int error = makeDirectories(directoryOf(path_));
  if (!error) error = replaceFile(path_, text(choices));
  if (!error) {
    saveFailed_ = false;
    return true;
  }
  // Said once per run of failures: the flag silences repeats until a save succeeds and clears it.
  if (!saveFailed_)
    complain("cannot save the settings file " + path_ + ": " + std::strerror(error) +
             "; the choices made with A and M are kept for this run only");
  saveFailed_ = true;
  return false;
}
