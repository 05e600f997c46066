// The settings file: what it keeps, and that a damaged or unreadable one
// changes nothing, not even the file. Where it lies: base_directories_test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "levelio/settings.h"
#include "support/level_bytes.h"

namespace {

using lvbytes::readFile;

struct Kept {
  SettingsFile file;
  std::vector<std::string> said;
  Kept() {
    file.say = [this](const std::string &line) { said.push_back(line); };
  }
};

TEST(SettingsFile, EveryChoiceComesBackAndAMissingFileIsTheDefaults) {
  lvbytes::TempDir dir;
  // In a directory that is not there yet: it is made.
  const std::string path = dir.path("conf/isobox/settings");
  {
    Kept k;
    EXPECT_TRUE(k.file.load(path));
    EXPECT_TRUE(k.said.empty());
    EXPECT_EQ(k.file.choices, Choices());
    EXPECT_TRUE(k.file.choices.animation);
    EXPECT_TRUE(k.file.choices.sound);
  }
  for (bool animation : {true, false})
    for (bool sound : {true, false}) {
      SCOPED_TRACE(std::to_string(animation) + std::to_string(sound));
      Kept k;
      ASSERT_TRUE(k.file.load(path));
      k.file.choices = Choices{animation, sound};
      ASSERT_TRUE(k.file.save());
      Kept again;
      EXPECT_TRUE(again.file.load(path));
      EXPECT_EQ(again.file.choices, (Choices{animation, sound}));
      EXPECT_TRUE(again.said.empty());
      EXPECT_EQ(lvbytes::filesIn(dir.path("conf/isobox")), std::vector<std::string>{"settings"})
          << "no scratch file is left";
    }
  EXPECT_EQ(readFile(path), "isobox settings 1\nanimation\toff\nsound\toff\n");
}

TEST(SettingsFile, ADamagedFileGivesTheDefaultsOneLineAndStaysAsItWas) {
  const std::string head = "isobox settings 1\n";
  struct Case {
    std::string text;
    bool readable;  // then these are the choices
    Choices choices;
    std::string why;
  } cases[] = {
      {head + "sound\toff\n", true, {true, false}, ""},
      {head + "animation\toff\n", true, {false, true}, ""},
      {head + "sound\ton\nanimation\toff\n", true, {false, true}, ""},
      {head, true, {true, true}, ""},
      {"", false, {}, "it is empty"},
      {"isobox settings 2\nsound\toff\n", false, {}, "line 1: not \"isobox settings 1\""},
      {head + "sound\toff", false, {}, "line 2: no end of line: the file was cut short"},
      {head + "sound off\n", false, {}, "line 2: 1 fields where 2 belong"},
      {head + "sound\tmaybe\n", false, {}, "line 2: \"sound\" is neither on nor off"},
      {head + "sound\tOFF\n", false, {}, "line 2: \"sound\" is neither on nor off"},
      {head + "sound\toff\nsound\ton\n", false, {}, "line 3: \"sound\" is given twice"},
      {head + "volume\t3\n", false, {}, "line 2: no setting is called \"volume\""},
      {head + "\n", false, {}, "line 2: 1 fields where 2 belong"},
      {head + "sound\toff\textra\n", false, {}, "line 2: 3 fields where 2 belong"},
      {std::string(5000, 'x'), false, {}, "it is far too large"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    lvbytes::TempDir dir;
    const std::string path = dir.write("settings", c.text);
    Kept k;
    EXPECT_EQ(k.file.load(path), c.readable);
    if (c.readable) {
      EXPECT_EQ(k.file.choices, c.choices);
      EXPECT_TRUE(k.said.empty());
      continue;
    }
    EXPECT_EQ(k.file.choices, Choices());
    ASSERT_EQ(k.said.size(), 1u);
    EXPECT_NE(k.said[0].find(path), std::string::npos) << k.said[0];
    EXPECT_NE(k.said[0].find("(" + c.why + ")"), std::string::npos) << k.said[0];
    EXPECT_NE(k.said[0].find("leaves the file as it is"), std::string::npos) << k.said[0];
    // A choice made afterwards is played but never written over the file.
    k.file.choices.sound = false;
    EXPECT_FALSE(k.file.save());
    EXPECT_EQ(readFile(path), c.text);
    EXPECT_EQ(lvbytes::filesIn(dir.path("")), std::vector<std::string>{"settings"});
    EXPECT_EQ(k.said.size(), 1u);
  }
}

TEST(SettingsFile, NoPlaceADirectoryInTheWayAndAnUnwritablePlaceSayOneLine) {
  {
    Kept k;
    EXPECT_FALSE(k.file.load(""));
    ASSERT_EQ(k.said.size(), 1u);
    EXPECT_NE(k.said[0].find("XDG_CONFIG_HOME"), std::string::npos);
    EXPECT_FALSE(k.file.save());
    EXPECT_EQ(k.file.choices, Choices());
  }
  // Something else in the file's place: it cannot be read (a FIFO is
  // refused at once, never waited on), and it stays.
  struct InPlace {
    const char *what;
    int (*make)(const char *path);
    const char *says;
    bool (*still)(mode_t);
  } inPlace[] = {
      {"a directory", [](const char *p) { return mkdir(p, 0755); }, "Is a directory", [](mode_t m) { return S_ISDIR(m); }},
      {"a FIFO", [](const char *p) { return mkfifo(p, 0644); }, "it is a FIFO, not a regular file",
       [](mode_t m) { return S_ISFIFO(m); }},
  };
  for (const InPlace &c : inPlace) {
    SCOPED_TRACE(c.what);
    lvbytes::TempDir dir;
    ASSERT_EQ(c.make(dir.path("settings").c_str()), 0);
    Kept k;
    EXPECT_FALSE(k.file.load(dir.path("settings")));
    ASSERT_EQ(k.said.size(), 1u);
    EXPECT_NE(k.said[0].find(c.says), std::string::npos) << k.said[0];
    EXPECT_FALSE(k.file.save());
    struct stat st;
    EXPECT_TRUE(stat(dir.path("settings").c_str(), &st) == 0 && c.still(st.st_mode));
  }
  {
    // A file where its directory should be: it cannot be read, and stays.
    lvbytes::TempDir dir;
    const std::string blocker = dir.write("isobox", "not a directory");
    Kept k;
    EXPECT_FALSE(k.file.load(dir.path("isobox/settings")));
    ASSERT_EQ(k.said.size(), 1u);
    EXPECT_NE(k.said[0].find("Not a directory"), std::string::npos) << k.said[0];
    EXPECT_FALSE(k.file.save());
    EXPECT_EQ(k.said.size(), 1u);
    EXPECT_EQ(readFile(blocker), "not a directory");
  }
  {
    // The place was free when the game started and is blocked when a
    // choice is saved: said once for any number of tries, and the game
    // goes on with the choice in memory.
    lvbytes::TempDir dir;
    Kept k;
    EXPECT_TRUE(k.file.load(dir.path("isobox/settings")));
    const std::string blocker = dir.write("isobox", "not a directory");
    k.file.choices.sound = false;
    EXPECT_FALSE(k.file.save());
    EXPECT_FALSE(k.file.save());
    ASSERT_EQ(k.said.size(), 1u);
    EXPECT_NE(k.said[0].find("cannot save the settings file"), std::string::npos) << k.said[0];
    EXPECT_FALSE(k.file.choices.sound);
    EXPECT_EQ(readFile(blocker), "not a directory");
  }
}

}  // namespace
