// Where the player's files lie: the progress under the data directory and
// the settings under the configuration directory, both by the base
// directory rules. An XDG_DATA_HOME or XDG_CONFIG_HOME that is unset, empty
// or relative counts as none, and HOME's default stands in for it; with
// neither there is no place, and nothing is kept.
#include <gtest/gtest.h>

#include <string>

#include "levelio/progress.h"
#include "levelio/settings.h"

namespace {

std::string progressAt(const char *xdg, const char *home) { return Progress::defaultPath(xdg, home); }
std::string settingsAt(const char *xdg, const char *home) { return SettingsFile::defaultPath(xdg, home); }

TEST(BaseDirectories, TheProgressAndTheSettingsFollowTheirRules) {
  struct Case {
    std::string (*where)(const char *xdg, const char *home);
    const char *xdg, *home, *path;
  } cases[] = {
      {progressAt, "/x/data", "/home/u", "/x/data/isobox/progress"},
      {progressAt, nullptr, "/home/u", "/home/u/.local/share/isobox/progress"},
      {progressAt, "", "/home/u", "/home/u/.local/share/isobox/progress"},
      {progressAt, "relative/data", "/home/u", "/home/u/.local/share/isobox/progress"},
      {progressAt, "/x/data", nullptr, "/x/data/isobox/progress"},
      {progressAt, nullptr, nullptr, ""},
      {progressAt, "relative", "", ""},
      {settingsAt, "/x/conf", "/home/bob", "/x/conf/isobox/settings"},
      {settingsAt, nullptr, "/home/bob", "/home/bob/.config/isobox/settings"},
      {settingsAt, "", "/home/bob", "/home/bob/.config/isobox/settings"},
      {settingsAt, "relative/conf", "/home/bob", "/home/bob/.config/isobox/settings"},
      {settingsAt, nullptr, nullptr, ""},
      {settingsAt, nullptr, "", ""},
      {settingsAt, "/x/conf", nullptr, "/x/conf/isobox/settings"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.where(c.xdg, c.home), c.path)
        << (c.where == progressAt ? "progress" : "settings") << ": XDG " << (c.xdg ? c.xdg : "unset") << ", HOME "
        << (c.home ? c.home : "unset");
}

}  // namespace
