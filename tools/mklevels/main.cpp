// isobox-mklevels: builds the game's level pack from the level sources.
//
//   isobox-mklevels [--src DIR] [--out FILE]
//   isobox-mklevels --record SOURCE.lvl OUT
//
// reads every DIR/*.lvl (default levels/src) in file name order, checks each
// level and replays its recorded solution with the game's own turn, and
// writes the pack FILE (default levels/standard.pck) in one piece. The same
// sources always give the same bytes. Problems are reported as
// "FILE:LINE: what is wrong"; then nothing is written and the exit status
// is 1. The second form writes one level as a level file of its own, with
// no solution needed, to try it out with isobox-tool while designing it.
// The source format is described in levels/src/README.md.
#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mklevels/pack.h"
#include "mklevels/source.h"

namespace {

const char *const packTitle = "isobox standard levels";

const char *const usage =
    "usage: isobox-mklevels [--src DIR] [--out FILE]\n"
    "       isobox-mklevels --record SOURCE.lvl OUT\n"
    "Builds a level pack from the level sources DIR/*.lvl (default levels/src),\n"
    "taken in file name order, and writes it to FILE (default levels/standard.pck).\n"
    "Every level's recorded solution is played first; it must complete the level\n"
    "on its last key. Problems are reported as 'FILE:LINE: what is wrong', and\n"
    "then no pack is written (exit status 1).\n"
    "--record writes one level as a level file of its own, without playing a\n"
    "solution (it need not have one yet), to try it with 'isobox-tool play OUT'.\n";

int usageError(const std::string &message) {
  std::fprintf(stderr, "isobox-mklevels: %s\n%s", message.c_str(), usage);
  return 2;
}

std::string parentDir(const std::string &path) {
  std::filesystem::path p(path);
  std::string dir = p.parent_path().string();
  return dir.empty() ? "." : dir;
}

bool readText(const std::string &file, std::string *text) {
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return !in.bad();
}

int writeOneRecord(const std::string &source, const std::string &out) {
  std::string text;
  if (!readText(source, &text)) {
    std::fprintf(stderr, "%s: cannot be read\n", source.c_str());
    return 1;
  }
  std::vector<mklevels::Problem> problems;
  mklevels::LevelSource level;
  if (!mklevels::readSource(source, text, &level, &problems, false)) {
    for (const mklevels::Problem &p : problems) std::fprintf(stderr, "%s\n", p.text().c_str());
    return 1;
  }
  if (!mklevels::writeRecordFile(level, out)) {
    std::fprintf(stderr, "%s: cannot be written\n", out.c_str());
    return 1;
  }
  std::printf("%s: level \"%s\", %dx%dx%d\n", out.c_str(), level.name.c_str(), level.sizeX,
              level.sizeY, level.sizeZ);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::string srcDir = "levels/src", outFile = "levels/standard.pck";
  std::string recordSource, recordOut;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (a == "--record") {
      if (i + 2 >= argc) return usageError("--record needs a SOURCE and an OUT file");
      recordSource = argv[++i];
      recordOut = argv[++i];
    } else if (a == "--src" || a == "--out") {
      if (i + 1 >= argc) return usageError(a + " needs a value");
      (a == "--src" ? srcDir : outFile) = argv[++i];
    } else {
      return usageError("unknown argument '" + a + "'");
    }
  }
  // The level objects take their images from the catalogue, which stays
  // empty here; the library only has to be started.
  if (!system_driver) install_allegro(SYSTEM_NONE, &errno, atexit);
  if (!recordSource.empty()) return writeOneRecord(recordSource, recordOut);

  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(srcDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path &p = it->path();
    if (p.extension() == ".lvl" && it->is_regular_file()) names.push_back(p.filename().string());
  }
  if (ec) {
    std::fprintf(stderr, "%s: cannot be read: %s\n", srcDir.c_str(), ec.message().c_str());
    return 1;
  }
  if (names.empty()) {
    std::fprintf(stderr, "%s: holds no level source (*.lvl)\n", srcDir.c_str());
    return 1;
  }
  // Byte order of the names, whatever the locale: the order of the pack
  // must not depend on the machine.
  std::sort(names.begin(), names.end());
  if (names.size() > static_cast<size_t>(mklevels::maxLevels)) {
    std::fprintf(stderr,
                 "%s/%s: level %zu; a pack holds at most %d levels, or the menu cannot show "
                 "\"Exit\"\n",
                 srcDir.c_str(), names[mklevels::maxLevels].c_str(),
                 static_cast<size_t>(mklevels::maxLevels) + 1, mklevels::maxLevels);
    return 1;
  }

  // The records are made beside the pack, and the pack is renamed into
  // place there: without the directory there is nothing to try.
  const std::string scratchDir = parentDir(outFile);
  if (!std::filesystem::is_directory(scratchDir, ec)) {
    std::fprintf(stderr, "%s: no such directory for %s\n", scratchDir.c_str(), outFile.c_str());
    return 1;
  }

  std::vector<mklevels::Problem> problems;
  std::vector<std::pair<std::string, std::string>> levels;
  for (const std::string &name : names) {
    const std::string file = srcDir + "/" + name;
    std::string text;
    if (!readText(file, &text)) {
      problems.push_back(mklevels::Problem{file, 0, "cannot be read"});
      continue;
    }
    mklevels::LevelSource level;
    if (!mklevels::readSource(file, text, &level, &problems)) continue;
    std::string record;
    if (!mklevels::buildRecord(level, scratchDir, &record, &problems)) continue;
    levels.emplace_back(level.name, record);
  }
  for (const mklevels::Problem &p : problems) std::fprintf(stderr, "%s\n", p.text().c_str());
  if (!problems.empty()) {
    std::fprintf(stderr, "isobox-mklevels: %zu problem%s, %s not written\n", problems.size(),
                 problems.size() == 1 ? "" : "s", outFile.c_str());
    return 1;
  }

  const std::string bytes = mklevels::packBytes(packTitle, levels);
  std::string why;
  if (!mklevels::writeFileWhole(outFile, bytes, &why)) {
    std::fprintf(stderr, "%s: %s\n", outFile.c_str(), why.c_str());
    return 1;
  }
  std::printf("%s: %zu levels, %zu bytes\n", outFile.c_str(), levels.size(), bytes.size());
  return 0;
}
