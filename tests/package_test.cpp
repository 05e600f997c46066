// The Debian package that `cpack -G DEB` makes of this build (the ctest
// fixture package_build makes it first): its files and their modes, its
// control fields, what lintian says of it, and the programs of the package
// unpacked with dpkg-deb into a scratch root, run from there without a
// display. The window tests of install_window_test play it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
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
using lvbytes::TempDir;
using programs::firstLine;
using programs::linesOf;
using programs::run;

std::string source(const std::string &rel) { return std::string(ISOBOX_SOURCE_DIR) + "/" + rel; }

std::string gunzip(const std::string &path) { return run("/bin/gzip", {"-dc", path}).out; }

// The files of the package, each installed path with its mode and owner as
// dpkg-deb lists them: "-rwxr-xr-x root/root" and so on.
std::map<std::string, std::string> contentsOf(const std::string &deb) {
  std::map<std::string, std::string> out;
  const std::regex entry(R"re(^(\S+) (\S+)\s+\d+ \S+ \S+ \.(/\S*)$)re");
  for (const std::string &line : linesOf(run("/usr/bin/dpkg-deb", {"--contents", deb}).out)) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) out[m[3]] = m[1].str() + " " + m[2].str();
  }
  return out;
}

const std::vector<std::string> kDataFiles = {"maintiles.dat", "player.dat", "fonts.dat",       "backs.dat",
                                             "marked.dat",    "sounds.dat", "LICENSE-font.txt"};
const std::vector<std::string> kLevelFiles = {"standard.pck", "standard.hints", "challenge.pck", "challenge.hints"};
const int kIconSizes[] = {32, 48, 64, 128, 256};

// Each file of the package and the file of the source tree it is a copy
// of (empty where it is made by the build).
std::map<std::string, std::string> expectedFiles() {
  std::map<std::string, std::string> e = {
      {"/usr/games/isobox", ""},
      {"/usr/games/isobox-tool", ""},
      {"/usr/lib/games/isobox/isobox", ""},
      {"/usr/share/applications/isobox.desktop", "desktop/isobox.desktop"},
      {"/usr/share/metainfo/" ISOBOX_APPSTREAM_ID ".metainfo.xml", "desktop/isobox.metainfo.xml"},
      {"/usr/share/man/man6/isobox.6.gz", ""},
      {"/usr/share/man/man6/isobox-tool.6.gz", ""},
      {"/usr/share/doc/isobox/copyright", ""},
      {"/usr/share/doc/isobox/changelog.gz", ""},
  };
  for (const std::string &f : kDataFiles) e["/usr/share/games/isobox/data/" + f] = "data/" + f;
  for (const std::string &f : kLevelFiles) e["/usr/share/games/isobox/levels/" + f] = "levels/" + f;
  for (int size : kIconSizes) {
    const std::string n = std::to_string(size);
    e["/usr/share/icons/hicolor/" + n + "x" + n + "/apps/isobox.png"] = "desktop/icons/isobox-" + n + ".png";
  }
  return e;
}

#ifdef ISOBOX_DEB
// The package unpacked into a scratch root, as dpkg would install it.
class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(ISOBOX_DEB)) << ISOBOX_DEB << " is missing: the test package_build makes it";
    const ProgramRun x = run("/usr/bin/dpkg-deb", {"-x", ISOBOX_DEB, root.path("")});
    ASSERT_EQ(x.status, 0) << x.err;
  }
  std::string at(const std::string &path) const { return root.path(path.empty() ? path : path.substr(1)); }
  TempDir root;
};
#else
class Package : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_SKIP() << "the package is built and checked in the plain tree only"; }
  std::string at(const std::string &path) const { return path; }
};
#define ISOBOX_DEB ""
#endif

TEST_F(Package, HoldsEveryFileInTheDebianLayoutWithTheUsualModesAndNothingElse) {
  const std::map<std::string, std::string> listed = contentsOf(ISOBOX_DEB);
  ASSERT_FALSE(listed.empty()) << "dpkg-deb lists nothing in " << ISOBOX_DEB;
  std::set<std::string> files, dirs;
  for (const auto &[path, mode] : listed) {
    SCOPED_TRACE(path);
    EXPECT_EQ(mode.substr(mode.find(' ')), " root/root");
    if (mode[0] == 'd') {
      dirs.insert(path);
      EXPECT_EQ(mode.substr(0, 10), "drwxr-xr-x");
      continue;
    }
    files.insert(path);
    const bool program = path.rfind("/usr/games/", 0) == 0 || path.rfind("/usr/lib/", 0) == 0;
    EXPECT_EQ(mode.substr(0, 10), program ? "-rwxr-xr-x" : "-rw-r--r--");
  }
  std::set<std::string> expected;
  for (const auto &[path, from] : expectedFiles()) expected.insert(path);
  EXPECT_EQ(files, expected);
  // Every directory is one that leads to a file: no empty one is left
  // behind on removal.
  for (const std::string &d : dirs) {
    bool leads = false;
    for (const std::string &f : files) leads = leads || f.rfind(d, 0) == 0;
    EXPECT_TRUE(leads) << d << " holds no file";
  }

  for (const auto &[path, from] : expectedFiles()) {
    if (from.empty()) continue;
    EXPECT_TRUE(readFile(at(path)) == readFile(source(from))) << path << " is not " << from;
  }
  for (const std::string page : {"isobox.6", "isobox-tool.6"}) {
    const std::string text = gunzip(at("/usr/share/man/man6/" + page + ".gz"));
    EXPECT_EQ(text, readFile(std::string(ISOBOX_MAN_DIR) + "/" + page)) << page;
    EXPECT_FALSE(std::regex_search(text, std::regex("@[A-Za-z_]+@"))) << page << " holds a placeholder the build did not fill";
  }
  EXPECT_EQ(gunzip(at("/usr/share/doc/isobox/changelog.gz")), readFile(source("packaging/changelog")));
}

TEST_F(Package, ControlFieldsNameTheReleaseAndDependOnEveryLibraryTheProgramsLink) {
  auto field = [](const std::string &name) { return firstLine(run("/usr/bin/dpkg-deb", {"--field", ISOBOX_DEB, name})); };
  EXPECT_EQ(fs::path(ISOBOX_DEB).filename().string(),
            "isobox_" ISOBOX_VERSION "_" + field("Architecture") + ".deb");
  EXPECT_EQ(field("Package"), "isobox");
  EXPECT_EQ(field("Version"), ISOBOX_VERSION);
  EXPECT_EQ(field("Section"), "games");
  EXPECT_EQ(field("Architecture"), firstLine(run("/usr/bin/dpkg", {"--print-architecture"})));

  // Depends, as dpkg-shlibdeps works it out: for every shared library a
  // program of the package needs, the package that holds it here, and no
  // development package.
  std::set<std::string> depends;
  const std::string depLine = field("Depends");
  const std::regex name(R"re((?:^|,\s*)([a-z0-9][a-z0-9.+-]*))re");
  for (auto it = std::sregex_iterator(depLine.begin(), depLine.end(), name); it != std::sregex_iterator(); ++it)
    depends.insert((*it)[1]);
  EXPECT_TRUE(depends.count("liballegro4.4")) << depLine;
  for (const std::string &d : depends) EXPECT_EQ(d.find("-dev"), std::string::npos) << depLine;
  for (const std::string program : {"/usr/games/isobox-tool", "/usr/lib/games/isobox/isobox"}) {
    const std::string dynamic = run("/usr/bin/readelf", {"--dynamic", at(program)}).out;
    const std::regex needed(R"re(\(NEEDED\)\s+Shared library: \[([^\]]+)\])re");
    int count = 0;
    for (auto it = std::sregex_iterator(dynamic.begin(), dynamic.end(), needed); it != std::sregex_iterator();
         ++it, ++count) {
      const std::string lib = (*it)[1];
      const std::string owners = run("/usr/bin/dpkg-query", {"--search", "*/" + lib}).out;
      bool covered = false;
      for (const std::string &line : linesOf(owners)) {
        const std::string pkg = line.substr(0, line.find_first_of(":,"));
        covered = covered || depends.count(pkg);
      }
      EXPECT_TRUE(covered) << program << " needs " << lib << " of " << owners << "but Depends is: " << depLine;
    }
    EXPECT_GT(count, 0) << program << " links no shared library: " << dynamic;
  }
}

// Lintian's errors and warnings fail the test. What it says at the level of
// information is let be: a .comment section left by strip (dh_strip would
// remove it, cpack's strip does not), and the font's licence beside the
// font in the data directory, where the game's run directory links it.
TEST_F(Package, LintianFindsNoErrorOrWarning) {
  const ProgramRun l = run("/usr/bin/lintian", {"--no-tag-display-limit", ISOBOX_DEB});
  std::string faults;
  for (const std::string &line : linesOf(l.out + l.err))
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) faults += line + "\n";
  EXPECT_EQ(faults, "");
  EXPECT_NE(l.status, -1) << "lintian did not run: " << l.err;
  EXPECT_EQ(l.err.find("not found"), std::string::npos) << l.err;
}

// The copyright file in the machine-readable format: the code's MIT licence
// and the font's OFL, each quoted whole from the file that holds it.
TEST_F(Package, CopyrightNamesBothLicencesWithTheirWholeTexts) {
  const std::string text = readFile(at("/usr/share/doc/isobox/copyright"));
  ASSERT_EQ(text.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u)
      << text.substr(0, 200);
  // Paragraphs, each a map of field to value (continuation lines joined
  // with their line ends, " ." read as an empty line).
  std::vector<std::map<std::string, std::string>> paragraphs(1);
  std::string last;
  for (const std::string &line : linesOf(text)) {
    if (line.empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
      continue;
    }
    if (line[0] == ' ' || line[0] == '\t') {
      ASSERT_FALSE(last.empty()) << "a continuation line starts a paragraph: " << line;
      paragraphs.back()[last] += "\n" + (line == " ." ? "" : line.substr(1));
      continue;
    }
    const size_t colon = line.find(':');
    ASSERT_NE(colon, std::string::npos) << line;
    last = line.substr(0, colon);
    EXPECT_FALSE(paragraphs.back().count(last)) << "field " << last << " twice in one paragraph";
    paragraphs.back()[last] = line.substr(colon + 1 + (line.size() > colon + 1 && line[colon + 1] == ' '));
  }
  std::map<std::string, std::string> filesLicence, licenceText;
  for (const auto &p : paragraphs) {
    if (p.count("Files")) {
      ASSERT_TRUE(p.count("Copyright") && p.count("License")) << p.at("Files");
      filesLicence[p.at("Files")] = p.at("License");
    } else if (p.count("License")) {
      const std::string &l = p.at("License");
      licenceText[l.substr(0, l.find('\n'))] = l.substr(l.find('\n') + 1);
    }
  }
  EXPECT_EQ(filesLicence, (std::map<std::string, std::string>{{"*", "MIT"},
                                                              {"data/fonts.dat data/LICENSE-font.txt", "OFL-1.1"}}));
  const std::string mit = readFile(source("LICENSE")), ofl = readFile(source("data/LICENSE-font.txt"));
  ASSERT_TRUE(licenceText.count("MIT") && licenceText.count("OFL-1.1"));
  auto unspaced = [](std::string s) { return std::regex_replace(s, std::regex("[ \t]+\n"), "\n"); };
  EXPECT_NE(unspaced(mit).find(licenceText["MIT"]), std::string::npos) << licenceText["MIT"];
  EXPECT_EQ(licenceText["MIT"].rfind("Permission is hereby granted", 0), 0u);
  EXPECT_GT(licenceText["MIT"].size(), 900u);
  EXPECT_NE(unspaced(ofl).find(licenceText["OFL-1.1"]), std::string::npos) << licenceText["OFL-1.1"];
  EXPECT_NE(licenceText["OFL-1.1"].find("PERMISSION & CONDITIONS"), std::string::npos);
  EXPECT_NE(licenceText["OFL-1.1"].find("DEALINGS IN THE FONT SOFTWARE."), std::string::npos);
  EXPECT_FALSE(std::regex_search(text, std::regex("@[A-Za-z_]+@"))) << "a placeholder the build did not fill";
  EXPECT_NE(mit.find("Copyright (c) 2027 the isobox developers"), std::string::npos);
}

// The packaged launcher finds the packaged game and files from where the
// package put it, and the packaged tool finds the packaged art.
TEST_F(Package, TheProgramsRunFromTheUnpackedPackage) {
  TempDir home, cwd;
  auto inHome = [&](const std::string &program, const std::vector<std::string> &args) {
    std::vector<std::string> all = {"-C", cwd.path(""), "-u", "XDG_DATA_HOME", "-u", "DISPLAY",
                                    "HOME=" + home.path(""), at(program)};
    all.insert(all.end(), args.begin(), args.end());
    return run("/usr/bin/env", all);
  };
  const ProgramRun help = inHome("/usr/games/isobox", {"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out, run(ISOBOX_GAME_PATH, {"--help"}).out);
  EXPECT_EQ(help.err, "");
  const std::string runDir = home.path(".local/share/isobox");
  for (const std::string &f : kDataFiles) {
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(runDir + "/data/" + f, ec).string(), at("/usr/share/games/isobox/data/" + f));
  }
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink(runDir + "/levels", ec).string(), at("/usr/share/games/isobox/levels"));

  const ProgramRun info = inHome("/usr/games/isobox-tool", {"info", at("/usr/share/games/isobox/levels/challenge.pck")});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("level 1 \"Point of no return\""), std::string::npos) << info.out;

  // No data/ where the tool runs and no --data: the art of the package.
  const std::string png = cwd.path("level.png");
  const ProgramRun render = inHome("/usr/games/isobox-tool", {"render", at("/usr/share/games/isobox/levels/standard.pck"),
                                                              "--level", "1", "--camera", "0", "-o", png});
  EXPECT_EQ(render.status, 0) << render.err;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(programs::pngSize(readFile(png), &w, &h)) << render.err;
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
}

// What software centres read: the metadata with the desktop entry it
// launches, and the entry itself, as installed.
TEST_F(Package, TheInstalledMetadataAndDesktopEntryValidate) {
  const ProgramRun tree = run("/usr/bin/appstreamcli", {"validate-tree", "--no-net", "--strict", at("")});
  EXPECT_EQ(tree.status, 0) << tree.out << tree.err;
  const ProgramRun entry = run("/usr/bin/desktop-file-validate", {at("/usr/share/applications/isobox.desktop")});
  EXPECT_EQ(entry.status, 0);
  EXPECT_EQ(entry.out + entry.err, "");
}

}  // namespace
