#include "shell/datacheck.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "levelio/readfile.h"

const size_t maxDatafileBytes = size_t(16) << 20;
const int maxDatafileNesting = 16;

namespace {

// Every object needs at least its type and its two sizes.
const uint64_t minObjectBytes = 12;

std::string num(uint64_t n) { return std::to_string(n); }

// A four-character type or property id as text; bytes that would break the
// one-line message show as '?'.
std::string idText(uint32_t v) {
  std::string s = "\"";
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((v >> shift) & 0xff);
    s += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return s + "\"";
}

// An object's name as it goes into a message: printable, and not too long.
std::string nameText(const unsigned char *p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && s.size() < 40; i++) s += (p[i] >= 0x20 && p[i] < 0x7f) ? char(p[i]) : '?';
  if (n > 40) s += "...";
  return s;
}

// Where an object sits, for a message: its number in its list, its name
// once a NAME property has been seen, and the datafile object holding the
// list (none for the file itself). Messages are only made on a fault, so a
// large sound file costs no text at all.
struct Place {
  uint32_t index = 0;
  const unsigned char *name = nullptr;
  size_t nameSize = 0;
  const Place *owner = nullptr;
};

std::string describe(const Place *p) {
  std::string s = "object " + num(p->index);
  if (p->name) s += " \"" + nameText(p->name, p->nameSize) + "\"";
  return p->owner ? s + " in " + describe(p->owner) : s;
}

// Walks the bytes of an uncompressed datafile ("slh." first), stopping at
// the first fault. Every read is preceded by a test that the bytes are
// there, within the object or list that holds them.
class Walker {
 public:
  Walker(const std::vector<unsigned char> &bytes, bool fromPacked) : d(bytes.data()), n(bytes.size()), fromPacked(fromPacked) {}

  std::string run() {
    size_t at = 4;
    if (!need(at, n, 4, [] { return std::string("the datafile magic"); })) return fault;
    if (int32_t(u32(at)) != DAT_MAGIC) {
      fail("no \"ALL.\" datafile magic at " + where(at) + " (an old or foreign datafile)");
      return fault;
    }
    at += 4;
    if (list(at, n, nullptr, 0) && at != n) fail(num(n - at) + " bytes after the last object, at " + where(at));
    return fault;
  }

 private:
  const unsigned char *d;
  size_t n;
  bool fromPacked;  // offsets are then told in the unpacked data, without its magic
  std::string fault;

  bool fail(const std::string &s) {
    if (fault.empty()) fault = s;
    return false;
  }
  std::string where(size_t at) const {
    return fromPacked ? "byte " + num(at - 4) + " of the unpacked data" : "byte " + num(at);
  }
  // `count` bytes at `at`, inside a region that ends at `end`; `what` says
  // what they are, should they be missing.
  template <class What>
  bool need(size_t at, size_t end, uint64_t count, const What &what) {
    if (at <= end && count <= end - at) return true;
    const uint64_t left = at <= end ? end - at : 0;
    return fail("truncated: " + what() + " at " + where(at) + ": " + num(count) + " bytes needed, " + num(left) + " left");
  }
  uint32_t u32(size_t at) const {
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
  }
  uint16_t u16(size_t at) const { return uint16_t((d[at] << 8) | d[at + 1]); }
  int16_t s16(size_t at) const { return int16_t(u16(at)); }

  // A count and that many objects, from `at` on; `at` ends after them.
  bool list(size_t &at, size_t end, const Place *owner, int depth) {
    auto of = [owner] { return owner ? " of " + describe(owner) : std::string(); };
    if (!need(at, end, 4, [&] { return "the object count" + of(); })) return false;
    const uint32_t count = u32(at);
    at += 4;
    if (count > (end - at) / minObjectBytes)
      return fail("the object count " + num(count) + of() + " at " + where(at - 4) + " cannot fit in the " +
                  num(end - at) + " bytes that follow");
    for (uint32_t i = 1; i <= count; i++)
      if (!object(at, end, Place{i, nullptr, 0, owner}, depth)) return false;
    return true;
  }

  // The properties and the header of one object, then its contents.
  bool object(size_t &at, size_t end, Place self, int depth) {
    auto ctx = [&self] { return describe(&self); };
    for (;;) {
      if (!need(at, end, 4, [&] { return "the type of " + ctx(); })) return false;
      if (int32_t(u32(at)) != DAT_PROPERTY) break;
      if (!need(at + 4, end, 8, [&] { return "a property header of " + ctx(); })) return false;
      const uint32_t type = u32(at + 4), size = u32(at + 8);
      if (int32_t(type) == DAT_END) return fail("a property of " + ctx() + " at " + where(at) + " has the end marker as its type");
      if (!need(at + 12, end, size, [&] { return "the " + idText(type) + " property of " + ctx(); })) return false;
      if (int32_t(type) == DAT_NAME) {
        self.name = d + at + 12;
        self.nameSize = size;
      }
      at += 12 + size;
    }
    const size_t head = at;
    const uint32_t type = u32(at);
    if (int32_t(type) == DAT_END) return fail(ctx() + " at " + where(at) + " has the end marker as its type");
    if (!need(at + 4, end, 8, [&] { return "the sizes of " + ctx(); })) return false;
    const uint32_t stored = u32(at + 4), unpackedSize = u32(at + 8);
    if (int32_t(unpackedSize) < 0)
      return fail(ctx() + " at " + where(head) + " is compressed on its own, which the game does not read");
    if (stored != unpackedSize)
      return fail(ctx() + " at " + where(head) + " declares " + num(stored) + " bytes in the file but " +
                  num(unpackedSize) + " unpacked");
    at += 12;
    if (!need(at, end, stored, [&] { return "the data of " + ctx(); })) return false;
    const size_t begin = at, stop = at + stored;
    at = stop;
    return contents(int32_t(type), begin, stop, self, depth);
  }

  // The bytes of one object, [at, end), by its type.
  bool contents(int32_t type, size_t at, size_t end, const Place &self, int depth) {
    size_t used = at;
    bool ok = true;
    const char *what = "";
    switch (type) {
      case DAT_FILE:
        if (depth + 1 > maxDatafileNesting)
          return fail(describe(&self) + " at " + where(at) + " nests datafiles deeper than " + num(maxDatafileNesting) + " levels");
        ok = list(used, end, &self, depth + 1);
        what = "its last object";
        break;
      case DAT_BITMAP: ok = bitmap(at, end, self, used); what = "its pixels"; break;
      case DAT_FONT: ok = font(at, end, self, used); what = "its last character"; break;
      case DAT_SAMPLE: ok = sample(at, end, self, used); what = "its sample data"; break;
      case DAT_MIDI: ok = midi(at, end, self, used); what = "its last track"; break;
      case DAT_PALETTE:
        if (end - at != 1024)
          return fail(describe(&self) + " at " + where(at) + " is a palette of " + num(end - at) + " bytes, not 1024");
        used = end;
        break;
      case DAT_RLE_SPRITE:
        return fail(describe(&self) + " at " + where(at) + " is an RLE sprite, which the game does not read");
      case DAT_C_SPRITE:
      case DAT_XC_SPRITE:
        return fail(describe(&self) + " at " + where(at) + " is a compiled sprite, which the game does not read");
      default:  // the library keeps any other type as a block of bytes
        used = end;
        break;
    }
    if (ok && used != end)
      return fail(num(end - used) + " bytes in " + describe(&self) + " after " + what + ", at " + where(used));
    return ok;
  }

  bool bitmap(size_t at, size_t end, const Place &self, size_t &used) {
    if (!need(at, end, 6, [&] { return "the bitmap header of " + describe(&self); })) return false;
    const int bits = s16(at);
    const uint64_t w = u16(at + 2), h = u16(at + 4);
    uint64_t bytesPerPixel = 0;
    switch (bits) {
      case 8: bytesPerPixel = 1; break;
      case 15: case 16: bytesPerPixel = 2; break;
      case 24: case 32: bytesPerPixel = 3; break;  // 32-bit pictures are stored as RGB
      case -32: bytesPerPixel = 4; break;          // RGBA
      default:
        return fail(describe(&self) + " at " + where(at) + " is a bitmap of colour depth " + std::to_string(bits) +
                    " (not 8, 15, 16, 24, 32 or -32)");
    }
    if (w == 0 || h == 0)
      return fail(describe(&self) + " at " + where(at) + " is a bitmap of no pixels (" + num(w) + " x " + num(h) + ")");
    if (!need(at + 6, end, w * h * bytesPerPixel, [&] {
          return "the pixels of the " + std::to_string(bits) + "-bit " + num(w) + " x " + num(h) + " bitmap " + describe(&self);
        }))
      return false;
    used = at + 6 + w * h * bytesPerPixel;
    return true;
  }

  // A glyph: width and height, then `mono` one-bit rows of whole bytes or
  // one byte a pixel. `what` names it.
  template <class What>
  bool glyph(size_t &at, size_t end, bool mono, const What &what) {
    if (!need(at, end, 4, [&] { return "the size of " + what(); })) return false;
    const uint64_t w = u16(at), h = u16(at + 2);
    // The library loads such a character but crashes when it draws it.
    if (mono && w == 0 && h > 0)
      return fail(what() + " at " + where(at) + " is a one-bit character of no width and " + num(h) +
                  " pixels high, which the library cannot draw");
    const uint64_t size = mono ? (w + 7) / 8 * h : w * h;
    if (!need(at + 4, end, size, [&] { return "the " + num(w) + " x " + num(h) + " pixels of " + what(); })) return false;
    at += 4 + size;
    return true;
  }

  // The three font layouts the library reads, told apart by the first
  // 16-bit number: a height above 0 is the old fixed 8-pixel-wide font, one
  // below 0 the old proportional one, both of 224 characters from 32 on;
  // 0 is the layout with character ranges.
  bool font(size_t at, size_t end, const Place &self, size_t &used) {
    const int oldCharacters = 224;
    auto ctx = [&self] { return describe(&self); };
    if (!need(at, end, 2, [&] { return "the font header of " + ctx(); })) return false;
    const int height = s16(at);
    at += 2;
    if (height > 0) {
      if (!need(at, end, uint64_t(oldCharacters) * height,
                [&] { return "the " + std::to_string(height) + "-pixel-high characters of " + ctx(); }))
        return false;
      used = at + size_t(oldCharacters) * height;
      return true;
    }
    if (height < 0) {
      for (int c = 32; c < 32 + oldCharacters; c++)
        if (!glyph(at, end, false, [&] { return "character " + std::to_string(c) + " of " + ctx(); })) return false;
      used = at;
      return true;
    }
    if (!need(at, end, 2, [&] { return "the range count of " + ctx(); })) return false;
    const unsigned ranges = u16(at);
    if (ranges == 0) return fail(ctx() + " at " + where(at) + " is a font with no character ranges");
    at += 2;
    int kind = 0;
    for (unsigned r = 1; r <= ranges; r++) {
      auto range = [&] { return "font range " + num(r) + " of " + ctx(); };
      if (!need(at, end, 9, [&] { return "the header of " + range(); })) return false;
      const int flag = d[at];
      const int32_t first = int32_t(u32(at + 1)), last = int32_t(u32(at + 5));
      // The library crashes on any other kind, and on a font whose ranges
      // are not all of one kind.
      if (flag != 1 && flag != 8)
        return fail(range() + " at " + where(at) + " is of kind " + std::to_string(flag) +
                    " (not 1 for one bit or 8 for 8 bits a pixel)");
      if (kind && flag != kind) return fail(range() + " at " + where(at) + " mixes one-bit and 8-bit characters in one font");
      kind = flag;
      if (first < 0 || last < first)
        return fail(range() + " at " + where(at) + " runs from character " + std::to_string(first) + " to " + std::to_string(last));
      at += 9;
      const uint64_t count = uint64_t(int64_t(last) - first + 1);
      if (count > (end - at) / 4)
        return fail("truncated: the " + num(count) + " characters of " + range() + " at " + where(at) + ": at least " +
                    num(count * 4) + " bytes needed, " + num(end - at) + " left");
      for (int64_t c = first; c <= last; c++)
        if (!glyph(at, end, flag == 1, [&] { return "character " + std::to_string(c) + " of " + range(); })) return false;
    }
    used = at;
    return true;
  }

  bool sample(size_t at, size_t end, const Place &self, size_t &used) {
    if (!need(at, end, 8, [&] { return "the sample header of " + describe(&self); })) return false;
    const int bits = s16(at);
    const uint64_t length = u32(at + 4);
    if (bits != 8 && bits != 16 && bits != -8 && bits != -16)
      return fail(describe(&self) + " at " + where(at) + " is a sample of " + std::to_string(bits) +
                  " bits (not 8 or 16, negative for stereo)");
    const uint64_t size = length * (bits < 0 ? 2 : 1) * (bits == 8 || bits == -8 ? 1 : 2);
    if (!need(at + 8, end, size, [&] { return "the " + num(length) + " sample points of " + describe(&self); })) return false;
    used = at + 8 + size;
    return true;
  }

  // Beat divisions, then 32 tracks, each a length and its bytes.
  bool midi(size_t at, size_t end, const Place &self, size_t &used) {
    if (!need(at, end, 2, [&] { return "the beat divisions of " + describe(&self); })) return false;
    at += 2;
    for (int t = 0; t < 32; t++) {
      auto track = [&] { return "track " + std::to_string(t) + " of " + describe(&self); };
      if (!need(at, end, 4, [&] { return "the length of " + track(); })) return false;
      const uint32_t length = u32(at);
      if (int32_t(length) < 0) return fail(track() + " at " + where(at) + " has a length below 0");
      if (!need(at + 4, end, length, [&] { return "the data of " + track(); })) return false;
      at += 4 + length;
    }
    used = at;
    return true;
  }
};

}  // namespace

std::vector<unsigned char> unpackLzss(const std::vector<unsigned char> &file, std::string &fault) {
  // The library starts its ring with zeros except for the 18 bytes from
  // where the first byte goes: it never clears those, so a reference to
  // them before they are written would hand over whatever its memory held.
  const unsigned ringSize = 4096, firstAt = 4078;
  std::vector<unsigned char> ring(ringSize, 0), written(ringSize, 1);
  std::fill(written.begin() + firstAt, written.end(), 0);
  unsigned r = firstAt;
  std::vector<unsigned char> out;
  auto emit = [&](unsigned char c) {
    out.push_back(c);
    ring[r] = c;
    written[r] = 1;
    r = (r + 1) % ringSize;
  };
  const unsigned char *d = file.data();
  const size_t size = file.size();
  size_t at = 4;
  // The stream just ends, after any token or inside one.
  while (at < size) {
    const unsigned flags = d[at++];
    for (int bit = 0; bit < 8; bit++) {
      if (flags & (1u << bit)) {
        if (at >= size) return out;
        emit(d[at++]);
      } else {
        if (at + 1 >= size) return out;
        const unsigned from = d[at] | ((d[at + 1] & 0xf0u) << 4), length = (d[at + 1] & 0x0fu) + 3;
        for (unsigned k = 0; k < length; k++) {
          const unsigned i = (from + k) % ringSize;
          if (!written[i]) {
            fault = "the compressed data at byte " + num(at) + " refers to bytes not unpacked yet";
            return {};
          }
          emit(ring[i]);
        }
        at += 2;
      }
      if (out.size() > maxDatafileBytes) {
        fault = "it unpacks to more than " + num(maxDatafileBytes >> 20) + " MiB";
        return {};
      }
    }
  }
  return out;
}

DatafileCheck checkDatafile(std::vector<unsigned char> file) {
  DatafileCheck result;
  if (file.size() > maxDatafileBytes) {
    result.fault = "it is larger than " + num(maxDatafileBytes >> 20) + " MiB";
    return result;
  }
  const bool packed = file.size() >= 4 && std::memcmp(file.data(), "slh!", 4) == 0;
  if (!packed && (file.size() < 4 || std::memcmp(file.data(), "slh.", 4) != 0)) {
    result.fault = "not a datafile (it does not begin with \"slh.\" or \"slh!\")";
    return result;
  }
  std::vector<unsigned char> plain;
  if (packed) {
    plain = {'s', 'l', 'h', '.'};
    const std::vector<unsigned char> body = unpackLzss(file, result.fault);
    if (!result.ok()) return result;
    plain.insert(plain.end(), body.begin(), body.end());
  } else {
    plain = std::move(file);
  }
  result.fault = Walker(plain, packed).run();
  if (result.ok()) result.plain = std::move(plain);
  return result;
}

DATAFILE *loadDatafileBytes(const std::vector<unsigned char> &plain, std::string &fault) {
  // The library loads datafiles only by file name, so the checked bytes go
  // into a sealed file in memory, and the library opens that by its name
  // under /proc: nothing can change them between the check and the load.
  auto cannotHandOver = [&fault](const char *why) {
    fault = std::string("the checked data cannot be handed to the library (") + why + ")";
    return nullptr;
  };
  const int fd = memfd_create("isobox-datafile", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return cannotHandOver(std::strerror(errno));
  size_t done = 0;
  while (done < plain.size()) {
    const ssize_t k = write(fd, plain.data() + done, plain.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    done += size_t(k);
  }
  if (done != plain.size() || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    const char *why = done != plain.size() ? "cannot write it" : std::strerror(errno);
    close(fd);
    return cannotHandOver(why);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  DATAFILE *df = load_datafile(path.c_str());
  close(fd);
  if (!df) fault = "the library cannot read it";
  return df;
}

DATAFILE *loadCheckedDatafile(const char *path, std::string &fault) {
  // One byte more than is ever taken, so that the check sees a file that
  // is too large for what it is.
  std::string read;
  InputProblem problem;
  if (!readFileUpTo(path, regularFilesOnly, maxDatafileBytes, &read, &problem)) {
    // A FIFO here would hold the start up for ever, a device feed it
    // without end: they are refused before anything is read.
    if (problem.kind)
      fault = problem.text();
    else if (problem.whileReading || problem.error == EISDIR)
      fault = "the file cannot be read";
    else
      fault = "the file cannot be opened";
    return nullptr;
  }
  DatafileCheck check = checkDatafile(std::vector<unsigned char>(read.begin(), read.end()));
  if (!check.ok()) {
    fault = check.fault;
    return nullptr;
  }
  return loadDatafileBytes(check.plain, fault);
}
