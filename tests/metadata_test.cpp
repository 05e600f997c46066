// What software centres and the package read about the game: the AppStream
// metadata desktop/isobox.metainfo.xml and the desktop entry, held to their
// validators and to the rest of the project (the release the build makes,
// the changelog, the screenshots in docs/, the installed programs).
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/level_bytes.h"
#include "support/programs.h"

namespace {

namespace fs = std::filesystem;
using lvbytes::ProgramRun;
using lvbytes::readFile;
using programs::run;

std::string source(const std::string &rel) { return std::string(ISOBOX_SOURCE_DIR) + "/" + rel; }
const std::string kMetainfo = source("desktop/isobox.metainfo.xml");

// Every match of `pattern`'s first group in `text`.
std::vector<std::string> all(const std::string &text, const std::string &pattern) {
  std::vector<std::string> out;
  const std::regex r(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), r); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

TEST(Metadata, TheValidatorsFindNothingToSay) {
  // --strict fails on warnings and on notes of information too.
  const ProgramRun meta = run("/usr/bin/appstreamcli", {"validate", "--no-net", "--strict", kMetainfo});
  EXPECT_EQ(meta.status, 0) << meta.out << meta.err;
  const ProgramRun entry = run("/usr/bin/desktop-file-validate", {source("desktop/isobox.desktop")});
  EXPECT_EQ(entry.status, 0);
  EXPECT_EQ(entry.out + entry.err, "");
}

// The newest release of the metadata and of the package's changelog is the
// one the build makes, on the same day.
TEST(Metadata, TheNewestReleaseIsTheBuildsInTheMetadataAndTheChangelog) {
  const std::string xml = readFile(kMetainfo);
  const std::vector<std::string> versions = all(xml, R"re(<release version="([^"]+)")re");
  const std::vector<std::string> dates = all(xml, R"re(<release version="[^"]+" date="([^"]+)")re");
  ASSERT_FALSE(versions.empty()) << xml;
  ASSERT_EQ(dates.size(), versions.size()) << "a release without its date";
  EXPECT_EQ(versions.front(), ISOBOX_VERSION);
  EXPECT_EQ(dates.front(), ISOBOX_RELEASE_DATE);

  const std::string changelog = source("packaging/changelog");
  auto field = [&](const std::string &name) {
    return programs::firstLine(run("/usr/bin/dpkg-parsechangelog", {"-l", changelog, "-S", name}));
  };
  EXPECT_EQ(field("Source"), "isobox");
  EXPECT_EQ(field("Version"), ISOBOX_VERSION);
  const time_t stamp = std::stoll("0" + field("Timestamp"));
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", std::gmtime(&stamp));
  EXPECT_EQ(std::string(day), ISOBOX_RELEASE_DATE);
}

// The metadata names the things of this project: its id is the one the
// build installs it under, it launches the desktop entry there is, it
// provides the programs that are installed, and each screenshot is a
// picture of docs/ of the size it gives, behind an https address.
TEST(Metadata, ItNamesTheEntryTheProgramsAndTheScreenshotsThereAre) {
  const std::string xml = readFile(kMetainfo);
  EXPECT_EQ(all(xml, "<id>([^<]*)</id>"), std::vector<std::string>{ISOBOX_APPSTREAM_ID});
  EXPECT_EQ(all(xml, "<project_license>([^<]*)</project_license>"), std::vector<std::string>{"MIT"});
  const std::vector<std::string> launch = all(xml, R"re(<launchable type="desktop-id">([^<]*)</launchable>)re");
  ASSERT_EQ(launch.size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(source("desktop/" + launch[0]))) << launch[0];
  const std::vector<std::string> binaries = all(xml, "<binary>([^<]*)</binary>");
  EXPECT_EQ(std::set<std::string>(binaries.begin(), binaries.end()),
            (std::set<std::string>{"isobox", "isobox-tool"}));

  const std::regex image(R"re(<image type="source" width="(\d+)" height="(\d+)">https://[a-z0-9.-]+/([^<]+)</image>)re");
  std::set<std::string> shown;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), image); it != std::sregex_iterator(); ++it) {
    const std::string rel = (*it)[3];
    SCOPED_TRACE(rel);
    shown.insert(rel);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(programs::pngSize(readFile(source(rel)), &w, &h)) << "no picture " << rel << " in the project";
    EXPECT_EQ(std::to_string(w), (*it)[1].str());
    EXPECT_EQ(std::to_string(h), (*it)[2].str());
  }
  EXPECT_EQ(shown, (std::set<std::string>{"docs/game-menu.png", "docs/game-screen.png", "docs/game-help.png"}));
  EXPECT_EQ(all(xml, "<image[^>]*>([^<]*)</image>").size(), shown.size()) << "an image that is not of docs/ over https";
}

}  // namespace
