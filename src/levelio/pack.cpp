#include "levelio/pack.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "levelio/readfile.h"
#include "play/game.h"

bool fitsTextField(const std::string &text) {
  return !text.empty() && text.size() <= static_cast<size_t>(maxTextLength) &&
         text.find('\0') == std::string::npos;
}

namespace {

void putTextField(std::ostream &out, const std::string &text) {
  std::string field(textFieldSize, '\0');
  field.replace(0, text.size(), text);
  out.write(field.data(), textFieldSize);
}

}  // namespace

bool writeLevelPack(std::ostream &out, const std::string &title, const std::vector<PackLevel> &levels) {
  const size_t n = levels.size();
  if (n > static_cast<size_t>(maxPackLevels) || !fitsTextField(title)) return false;
  uint64_t end = packCatalogueOffset + uint64_t(catalogueEntrySize) * n;
  for (const PackLevel &level : levels) {
    if (!fitsTextField(level.name)) return false;
    end += level.record.size();
  }
  // Every record must start where a signed 32-bit offset reaches.
  if (end > uint64_t(INT32_MAX) + 1) return false;

  out.write(packheader, magicLength);
  // The byte after the magic is read by no one; it carries the record
  // format version, which is all the pack could say about itself.
  out.put(static_cast<char>(fileSysVersion));
  putTextField(out, title);
  out.put(static_cast<char>((n >> 8) & 0xFF));
  out.put(static_cast<char>(n & 0xFF));
  out.write(catheader, magicLength);
  uint32_t at = static_cast<uint32_t>(packCatalogueOffset + catalogueEntrySize * n);
  for (const PackLevel &level : levels) {
    for (int b = 0; b < 4; b++) out.put(static_cast<char>((at >> (8 * b)) & 0xFF));
    putTextField(out, level.name);
    at += static_cast<uint32_t>(level.record.size());
  }
  for (const PackLevel &level : levels) out.write(level.record.data(), static_cast<std::streamsize>(level.record.size()));
  return !out.fail();
}

namespace {

// No level to hand out, and why.
LevelMap *noLevel(LevelReadReport *report, levelProblem problem) {
  if (report) {
    report->problem = problem;
    report->offset = -1;
  }
  return nullptr;
}

// Reads a NUL-ended text field of at most 39 characters. False when it holds
// no character at all or the input ends first.
bool readText(std::istream &in, std::string *out) {
  char buf[textFieldSize];
  in.get(buf, textFieldSize, '\0');
  if (in.fail() || in.gcount() == 0) return false;
  out->assign(buf, static_cast<size_t>(in.gcount()));
  return true;
}

}  // namespace

LevelManager::LevelManager()
    : packStream(), attached(false), packTitle(), levelCount(0), levelNames(), levelOffsets(), packData(),
      packSource(nullptr), packSize(0) {}

LevelManager::~LevelManager() {
  if (attached) detachFromLevelPack();
  if (packStream.is_open()) packStream.close();
}

void LevelManager::closePack() {
  packStream.clear();
  if (packStream.is_open()) packStream.close();
  packStream.clear();
  packData.str(std::string());
  packData.clear();
  packSource = nullptr;
  packSize = 0;
}

void LevelManager::detachFromLevelPack() {
  if (!attached) return;
  closePack();
  levelCount = -1;
  attached = false;
  levelNames.clear();
  levelNames.shrink_to_fit();
  levelOffsets.clear();
  levelOffsets.shrink_to_fit();
  levelFaults.clear();
}

int LevelManager::attachToLevelPack(std::string fileName) {
  return attachToLevelPack(fileName, nullptr);
}

int LevelManager::attachToLevelPack(std::string fileName, std::string *why) {
  if (attached) detachFromLevelPack();
  InputProblem problem;
  if (!openInputStream(packStream, fileName, &problem)) {
    // A FIFO or a device opens, but holds no pack; a name that opens
    // nothing is the plain failure.
    if (problem.kind || problem.error == EISDIR) return reject(2, problem.text(), why);
    return reject(1, "cannot be opened", why);
  }
  return readCatalogue(packStream, why);
}

int LevelManager::attachToLevelPackData(const std::string &bytes, std::string *why) {
  if (attached) detachFromLevelPack();
  packData.str(bytes);
  packData.clear();
  return readCatalogue(packData, why);
}

int LevelManager::reject(int result, const std::string &reason, std::string *why) {
  closePack();
  // Until a whole catalogue has been read, the manager offers no level.
  levelCount = 0;
  levelNames.clear();
  levelOffsets.clear();
  packTitle.clear();
  if (why) *why = reason;
  return result;
}

int LevelManager::readCatalogue(std::istream &in, std::string *why) {
  char magic[magicLength];
  in.read(magic, magicLength);
  if (in.gcount() != magicLength || std::memcmp(magic, packheader, magicLength) != 0)
    return reject(2, "not a level pack (no \"MORVPACK\" magic)", why);
  in.seekg(packTitleOffset, std::ios::beg);
  std::string title;
  if (!readText(in, &title)) return reject(2, "the pack title is empty or truncated", why);

  in.seekg(packCountOffset, std::ios::beg);
  char count[2];
  in.read(count, 2);
  if (in.gcount() != 2) return reject(2, "truncated header (no level count)", why);
  const int n = (static_cast<uint8_t>(count[0]) << 8) | static_cast<uint8_t>(count[1]);
  in.read(magic, magicLength);
  if (in.gcount() != magicLength || std::memcmp(magic, catheader, magicLength) != 0)
    return reject(2, "no \"LEVELCAT\" catalogue header at byte " + std::to_string(packCatalogueMagicOffset), why);

  // Every entry is 44 bytes; a file that ends inside the catalogue has lost
  // levels, so it is no usable pack.
  in.seekg(0, std::ios::end);
  const std::streamoff fileSize = in.tellg();
  const std::streamoff catalogueEnd = packCatalogueOffset + std::streamoff(catalogueEntrySize) * n;
  if (fileSize < catalogueEnd) {
    std::ostringstream reason;
    reason << "truncated catalogue (" << n << " levels need " << catalogueEnd << " bytes, the file has "
           << fileSize << ")";
    return reject(2, reason.str(), why);
  }

  std::vector<std::string> names(static_cast<size_t>(n));
  std::vector<int32_t> offsets(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    in.seekg(packCatalogueOffset + std::streamoff(catalogueEntrySize) * i, std::ios::beg);
    unsigned char at[4];
    in.read(reinterpret_cast<char *>(at), 4);
    if (in.gcount() != 4) return reject(2, "truncated catalogue", why);
    const uint32_t raw = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
    offsets[i] = static_cast<int32_t>(raw);
    if (!readText(in, &names[i]))
      return reject(2, "level " + std::to_string(i + 1) + " has an empty or truncated name", why);
  }

  packTitle = title;
  levelNames.swap(names);
  levelOffsets.swap(offsets);
  levelCount = n;
  packSource = &in;
  packSize = fileSize;
  attached = true;
  if (why) why->clear();
  return 0;
}

LevelMap *LevelManager::loadLevel(int number, Game *game) { return loadLevel(number, game, nullptr); }

LevelMap *LevelManager::loadLevel(int number, Game *game, LevelReadReport *report) {
  // Like every loader: with a game, no earlier figure stays linked.
  if (game) game->player = nullptr;
  if (!attached || number < 1 || number > levelCount) return noLevel(report, LEVEL_NO_SUCH_LEVEL);
  std::istream &in = *packSource;
  // An earlier load that ran into the end of the file left the stream
  // failed; without this no later seek would move it.
  in.clear();
  // A record starts inside the file; the end of the file is no record.
  const int32_t at = levelOffsets[number - 1];
  if (at < 0 || at >= packSize) return noLevel(report, LEVEL_BAD_OFFSET);
  in.seekg(at, std::ios::beg);
  if (in.fail()) {
    in.clear();
    return noLevel(report, LEVEL_BAD_OFFSET);
  }
  return loadLevelFromStream(in, game, report);
}

std::string levelRecordBytes(LevelManager &pack, int number) {
  if (!pack.attached || !pack.packSource || number < 1 || number > pack.levelCount) return "";
  const int32_t at = pack.levelOffsets[number - 1];
  if (at < 0 || at >= pack.packSize) return "";
  std::istream &in = *pack.packSource;
  in.clear();
  in.seekg(at, std::ios::beg);
  std::string record;
  if (!in || !readRecordBytes(in, &record, nullptr)) record.clear();
  in.clear();
  return record;
}
