// The check of the data files before the library reads them: every cut of
// every committed file is refused with the place of the fault, hand-made
// faults of every kind are named, whatever the check lets through loads
// with the library as the bytes say, and the level tool's render refuses a
// cut file instead of crashing.
#include <allegro.h>
#include <allegro/lzss.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "shell/datacheck.h"
#include "support/level_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using lvbytes::TempDir;

// The array's length is written out, so a new name needs the 6 raised. Taking a name out without
// lowering it would leave a null pointer, from which committed() cannot build a string.
const char *const kDataFiles[6] = {"maintiles.dat", "player.dat", "fonts.dat", "backs.dat", "marked.dat", "sounds.dat"};

// The detour through std::string keeps zero bytes, since the vector is built from the iterators
// and not from a C string. Bytes above 127 come out as 128 to 255 even where char is signed.
Bytes readBytes(const std::string &path) {
  const std::string s = lvbytes::readFile(path);
  return Bytes(s.begin(), s.end());
}
// The path starts at the source directory given by the build, so the result does not depend on
// where the tests are run from.
Bytes committed(const std::string &name) { return readBytes(std::string(ISOBOX_SOURCE_DIR) + "/data/" + name); }
std::string asString(const Bytes &b) { return std::string(b.begin(), b.end()); }
// n must not exceed b.size(): the end iterator is computed without a check.
Bytes prefix(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); }

// ------------------------------------------------------------ datafiles as bytes

void put16(Bytes &b, int v) {
  // High byte first. Negative values come out in two's complement, so -16 is written as ff f0, and
  // -1 gives the same ff ff as 65535.
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
// The 64-bit parameter lets a caller pass 0xffffffff as a positive count and -1 as a marker; cut
// to 32 bits, both become ff ff ff ff. The high byte goes first: 1000 is written as 00 00 03 e8.
void put32(Bytes &b, int64_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(uint32_t(v) >> s));
}
void putText(Bytes &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Bytes that differ from each other, none 255.
Bytes pattern(size_t n, int seed = 1) {
  // With the default seed the bytes run 1, 8, 15, 22 and so on. As 7 and 250 share no factor, the
  // values repeat only after 250 bytes, so longer data does hold equal bytes. With no 255 in it,
  // the pattern cannot be mistaken for the end marker's ff ff ff ff.
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = uint8_t((i * 7 + seed) % 250);
  return b;
}

// One object: its NAME property, its four-character type, both sizes (the
// data's length unless given) and its data.
Bytes object(const std::string &type, const Bytes &data, const std::string &name = "x", int64_t stored = -1,
             int64_t unpacked = -1) {
  // The expected offsets in the fault texts follow from this layout. The first object of a
  // datafile starts at byte 12; "propNAME" and the length take 12 bytes, then comes the name, then
  // 12 bytes of type and sizes. With the name "x" the type is at 25 and the data at 37; with
  // "floor" the data is at 41, and with an eight-letter name at 44.
  Bytes b;
  putText(b, "propNAME");
  put32(b, int64_t(name.size()));
  putText(b, name);
  putText(b, type);
  put32(b, stored < 0 ? int64_t(data.size()) : stored);
  // Here -1 alone stands for the default, unlike the test for any negative value on the stored
  // size, because a case passes -30 and needs it written as it is.
  put32(b, unpacked == -1 ? int64_t(data.size()) : unpacked);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
// The count (the number of objects unless given) and the objects.
Bytes objectList(const std::vector<Bytes> &objects, int64_t count = -1) {
  Bytes b;
  // The count can disagree with the objects on purpose. 0xffffffff arrives as 4294967295, not as a
  // negative number, so it is written out and not replaced by the default.
  put32(b, count < 0 ? int64_t(objects.size()) : count);
  for (const Bytes &o : objects) b.insert(b.end(), o.begin(), o.end());
  return b;
}
// The magic takes 8 bytes and the count 4. A nested datafile is made with objectList() alone,
// because inside a FILE object the count comes first, with no magic before it.
Bytes datafile(const std::vector<Bytes> &objects, int64_t count = -1) {
  Bytes b;
  putText(b, "slh.ALL.");
  return cat({b, objectList(objects, count)});
}
// The size of the pixel data is given apart from the width and height, so that a case can make
// them disagree. The three numbers take 6 bytes: a 24-bit 4 x 4 bitmap is 6 + 48 = 54 bytes of
// data.
Bytes bitmapData(int bits, int w, int h, size_t pixelBytes) {
  Bytes b;
  put16(b, bits);
  put16(b, w);
  put16(b, h);
  return cat({b, pattern(pixelBytes)});
}
// `count` glyphs of w x h, one bit (rows of whole bytes) or one byte a pixel.
Bytes glyphs(int count, int w, int h, bool mono) {
  // A one-bit row is rounded up to whole bytes: 9 pixels take (9 + 7) / 8 = 2 bytes, so a 9 x 5
  // glyph has 10 bytes of pixels and 14 with its size. The glyph's index is the seed, which makes
  // neighbouring glyphs differ.
  Bytes b;
  for (int i = 0; i < count; i++) {
    put16(b, w);
    put16(b, h);
    const Bytes px = pattern(mono ? size_t((w + 7) / 8 * h) : size_t(w * h), i);
    b.insert(b.end(), px.begin(), px.end());
  }
  return b;
}
// The last character belongs to the range, so 32 to 40 needs 9 glyphs; nothing here compares that
// with glyphBytes. The kind and the two bounds take 9 bytes, which puts the first glyph of a range
// that starts at byte 41 at byte 50.
Bytes fontRange(int kind, int first, int last, const Bytes &glyphBytes) {
  Bytes b = {uint8_t(kind)};
  put32(b, first);
  put32(b, last);
  return cat({b, glyphBytes});
}
// The zero stands where the old font forms keep their 8 or -1, and tells a ranged font from them.
// With the number of ranges it takes 4 bytes, so the first range of a font object named "x" starts
// at 37 + 4 = 41.
Bytes rangedFont(std::initializer_list<Bytes> ranges) {
  Bytes b;
  put16(b, 0);
  put16(b, int(ranges.size()));
  for (const Bytes &r : ranges) b.insert(b.end(), r.begin(), r.end());
  return b;
}
// The leading number of an old font: the cases use 8 for a fixed font 8 pixels high and -1 for a
// proportional one.
Bytes header16(int v) {
  Bytes b;
  put16(b, v);
  return b;
}
// The length counts sample points, not bytes, and dataBytes is free to disagree with it. Negative
// bits mean stereo: 10 points at -16 need 10 x 2 channels x 2 bytes = 40 bytes.
Bytes sampleData(int bits, int freq, int64_t length, size_t dataBytes) {
  Bytes b;
  put16(b, bits);
  put16(b, freq);
  put32(b, length);
  return cat({b, pattern(dataBytes)});
}
// Beat divisions, then 32 tracks of the given lengths (the rest empty).
Bytes midiData(std::vector<int64_t> lengths, size_t dropAtEnd = 0) {
  // A length below 0 is written but gets no data after it. More than 32 lengths would be cut to 32
  // by the resize.
  Bytes b;
  put16(b, 96);
  lengths.resize(32, 0);
  for (int64_t l : lengths) {
    put32(b, l);
    if (l > 0) {
      const Bytes t = pattern(size_t(l));
      b.insert(b.end(), t.begin(), t.end());
    }
  }
  // dropAtEnd must not exceed the size, or the subtraction wraps round. With tracks of 5 and 7
  // bytes the object has 2 + 32 x 4 + 12 = 142 bytes; dropping 8 takes away the lengths of tracks
  // 30 and 31, so the data ends at byte 37 + 134 = 171, where track 30's length is missed.
  b.resize(b.size() - dropAtEnd);
  return b;
}
// Datafiles nested `depth` levels deep, one object in each.
Bytes nested(int depth) {
  // The list is built from the inside out: "level0" is the innermost datafile and holds the leaf,
  // and the highest number is the outermost. depth counts the FILE objects, not the file itself.
  Bytes inner = object("DATA", Bytes{'a', 'b', 'c'}, "leaf");
  for (int i = 0; i < depth; i++) inner = object("FILE", objectList({inner}), "level" + std::to_string(i));
  return datafile({inner});
}

// What the library's own writer makes of a datafile packed as a whole:
// pack_fopen in packed mode writes the "slh!" magic and the LZSS stream.
Bytes packedByTheLibrary(const Bytes &plainFile, const TempDir &dir) {
  // plainFile must hold at least its four bytes of magic, or the size below wraps round. An empty
  // result means that the file could not be opened for writing.
  const std::string path = dir.path("packed.dat");
  PACKFILE *f = pack_fopen(path.c_str(), F_WRITE_PACKED);
  if (!f) return {};
  // The first four bytes, "slh.", are left out because the library has already written "slh!" in
  // their place. The packed stream therefore starts with "ALL.".
  pack_fwrite(plainFile.data() + 4, long(plainFile.size() - 4), f);
  // Closing writes out what the packer still holds in its buffers, so it has to come before the
  // file is read back.
  pack_fclose(f);
  return readBytes(path);
}

// ------------------------------------------------------------ the loaded objects

int objectCount(const DATAFILE *df) {
  // The library ends an array of objects with an entry of type DAT_END, so the count needs no
  // stored length, and an empty datafile gives 0.
  int n = 0;
  while (df[n].type != DAT_END) n++;
  return n;
}

// Every object, nested ones after their datafile: type, name and size.
std::string outline(const DATAFILE *df) {
  // Two loads are compared through this text, since their pointers differ even when the contents
  // agree. It covers types, names, sizes and nesting, but not the data itself.
  std::string s;
  for (int i = 0; df[i].type != DAT_END; i++) {
    const char *name = get_datafile_property(&df[i], DAT_NAME);
    s += std::to_string(df[i].type) + ":" + name + ":" + std::to_string(df[i].size) + ";";
    // The data of a DAT_FILE object is an array of objects with its own end marker, so the same
    // walk works on it. The brackets keep nested objects apart from those that follow the
    // datafile.
    if (df[i].type == DAT_FILE) s += "(" + outline(static_cast<const DATAFILE *>(df[i].dat)) + ")";
  }
  return s;
}

class DataCheck : public ::testing::Test {
 protected:
  // The colour depth is global in the library, and bitmaps may be converted to it while they load.
  // Setting it before each test keeps one test's loads independent of what ran earlier.
  void SetUp() override {
    lvbytes::startHeadless();
    set_color_depth(32);
  }
};

// ------------------------------------------------------------ the committed files

TEST_F(DataCheck, TheCommittedFilesPassAndLoadFromTheCheckedBytesAsFromTheFile) {
  TempDir dir;
  for (const char *name : kDataFiles) {
    SCOPED_TRACE(name);
    const Bytes file = committed(name);
    ASSERT_GT(file.size(), 100u);
    // The check works on bytes in memory and returns either a fault or the plain bytes for the
    // loader.
    DatafileCheck c = checkDatafile(file);
    ASSERT_TRUE(c.ok()) << c.fault;
    EXPECT_EQ(c.plain, file) << "an uncompressed file is handed over as it is";

    const std::string path = std::string(ISOBOX_SOURCE_DIR) + "/data/" + name;
    DATAFILE *direct = load_datafile(path.c_str());
    std::string fault;
    DATAFILE *checked = loadCheckedDatafile(path.c_str(), fault);
    ASSERT_TRUE(direct);
    ASSERT_TRUE(checked) << fault;
    // The direct load is the yardstick: going through the check must not change what the library
    // sees.
    EXPECT_EQ(outline(checked), outline(direct));
    EXPECT_GE(objectCount(checked), 1);

    // Packed as a whole by the library's own writer, the file unpacks to
    // the very same bytes and loads the same.
    const Bytes packed = packedByTheLibrary(file, dir);
    // prefix() below reads four bytes without looking at the size, so this must stop the test
    // first if packing gave nothing.
    ASSERT_GT(packed.size(), 4u);
    ASSERT_EQ(asString(prefix(packed, 4)), "slh!");
    DatafileCheck p = checkDatafile(packed);
    ASSERT_TRUE(p.ok()) << p.fault;
    // The comparison includes the magic: the unpacked bytes must begin with "slh." again, not
    // "slh!", because they are handed to the loader as an ordinary uncompressed datafile.
    EXPECT_EQ(p.plain, file);
    DATAFILE *fromPacked = loadDatafileBytes(p.plain, fault);
    ASSERT_TRUE(fromPacked) << fault;
    EXPECT_EQ(outline(fromPacked), outline(direct));
    unload_datafile(fromPacked);
    unload_datafile(checked);
    unload_datafile(direct);
  }
}

// Each cut of each file, every 37 bytes and one byte short, and the two
// cuts of the reports, is refused with the byte where it goes wrong; so is
// every cut of the packed form, told in the unpacked data.
TEST_F(DataCheck, EveryCutOfEveryDataFileIsRefusedWithItsPlace) {
  TempDir dir;
  for (const char *name : kDataFiles) {
    SCOPED_TRACE(name);
    const Bytes file = committed(name);
    std::vector<size_t> cuts;
    // Cut 0, the empty file, is included, and it is the one cut here shorter than the four bytes
    // of magic, as the next is 37. That is why the expected text below changes at 4.
    for (size_t at = 0; at < file.size(); at += 37) cuts.push_back(at);
    cuts.push_back(file.size() - 1);  // 666, the reported cut of backs.dat, is 18 x 37
    int refused = 0;
    for (size_t at : cuts) {
      DatafileCheck c = checkDatafile(prefix(file, at));
      EXPECT_FALSE(c.ok()) << "cut at " << at;
      // A refused file must hand over no bytes, so a caller that overlooks the fault has nothing
      // half-checked to load.
      EXPECT_TRUE(c.plain.empty());
      const std::string expected = at < 4 ? "not a datafile" : " at byte ";
      EXPECT_NE(c.fault.find(expected), std::string::npos) << "cut at " << at << ": " << c.fault;
      // The fault has to fit on one line, as the level tool prints it as part of a one-line
      // message.
      EXPECT_EQ(c.fault.find('\n'), std::string::npos) << c.fault;
      refused += !c.ok();
    }
    std::printf("[ refused  ] %s: %d of %zu cuts\n", name, refused, cuts.size());

    const Bytes packed = packedByTheLibrary(file, dir);
    // Starting at 4 keeps the "slh!" magic whole, so each cut is taken for a packed file. A
    // shortened stream still unpacks to shorter data, and it is in that data that something turns
    // out to be missing.
    for (size_t at = 4; at < packed.size(); at += 101) {
      DatafileCheck c = checkDatafile(prefix(packed, at));
      EXPECT_FALSE(c.ok()) << "packed, cut at " << at;
      EXPECT_NE(c.fault.find("of the unpacked data"), std::string::npos) << "packed, cut at " << at << ": " << c.fault;
    }
  }

  // The 12 bytes of the report: a datafile that promises one object.
  const Bytes twelve = {0x73, 0x6c, 0x68, 0x2e, 0x41, 0x4c, 0x4c, 0x2e, 0x00, 0x00, 0x00, 0x01};
  // The magic fills bytes 0 to 7 and the count bytes 8 to 11, which leaves 12 - 12 = 0 bytes for
  // the promised object.
  EXPECT_EQ(checkDatafile(twelve).fault, "the object count 1 at byte 8 cannot fit in the 0 bytes that follow");
  // `head -c 666 data/backs.dat`: the picture's object declares more than
  // the file holds.
  EXPECT_EQ(checkDatafile(prefix(committed("backs.dat"), 666)).fault,
            "truncated: the data of object 1 \"gameback\" at byte 44: 26991 bytes needed, 622 left");
}

// ------------------------------------------------------------ hand-made faults

TEST_F(DataCheck, MalformedFilesAreRefusedWithTheirFault) {
  // Built by hand because object() writes the true length of the name. The length is at byte 20
  // and the text at 24, so 1000 bytes are asked for where the 5 of "floor" remain.
  Bytes propPastEnd;
  putText(propPastEnd, "slh.ALL.");
  put32(propPastEnd, 1);
  putText(propPastEnd, "propNAME");
  put32(propPastEnd, 1000);
  putText(propPastEnd, "floor");

  // The property's type is -1, the end marker, and its size 0. A sound object follows, so the
  // marker is the one thing to complain about. The fault names byte 12, where the property's
  // "prop" begins, not byte 16, where its type is.
  Bytes endProperty;
  putText(endProperty, "slh.ALL.");
  put32(endProperty, 1);
  putText(endProperty, "prop");
  put32(endProperty, -1);
  put32(endProperty, 0);
  endProperty = cat({endProperty, object("DATA", pattern(3))});

  // 4 x 4 pixels of 3 bytes make the 48, so the bitmap is sound in itself; the cases that use it
  // go wrong through the object around it.
  const Bytes bitmap24 = bitmapData(24, 4, 4, 48);
  // The pattern that follows this in the case stands where "ALL." is required, at byte 4.
  const Bytes plainPrefix = {'s', 'l', 'h', '.'};
  // Each case breaks one rule, and its offsets can be worked out from the builders. A 2 x 2 bitmap
  // with 48 bytes of pixels uses 12, so 36 are left from byte 37 + 6 + 12 = 55. In the nested case
  // claiming 5 objects, a 200-byte object follows the inner datafile: the count must be measured
  // against the 32 bytes left in that datafile, not against the rest of the file.
  struct Case {
    const char *what;
    Bytes bytes;
    // Looked for anywhere in the reported fault, so a case may give just the part that matters to
    // it.
    std::string fault;
  } cases[] = {
      {"an empty file", {}, "not a datafile (it does not begin with \"slh.\" or \"slh!\")"},
      {"another magic", cat({Bytes{'R', 'I', 'F', 'F'}, pattern(40)}), "not a datafile"},
      {"an old datafile", cat({plainPrefix, pattern(40)}), "no \"ALL.\" datafile magic at byte 4"},
      {"a property that runs past the end", propPastEnd,
       "truncated: the \"NAME\" property of object 1 at byte 24: 1000 bytes needed, 5 left"},
      {"a property of the end marker's type", endProperty, "a property of object 1 at byte 12 has the end marker as its type"},
      {"an object of the end marker's type", datafile({object("\xff\xff\xff\xff", pattern(3))}),
       "object 1 \"x\" at byte 25 has the end marker as its type"},
      {"an object larger than the file", datafile({object("BMP ", bitmap24, "floor", 5000, 5000)}),
       "truncated: the data of object 1 \"floor\" at byte 41: 5000 bytes needed, 54 left"},
      {"a bitmap larger than its object", datafile({object("BMP ", bitmapData(24, 40, 40, 48))}),
       "truncated: the pixels of the 24-bit 40 x 40 bitmap object 1 \"x\" at byte 43: 4800 bytes needed, 48 left"},
      {"a bitmap smaller than its object", datafile({object("BMP ", bitmapData(24, 2, 2, 48))}),
       "36 bytes in object 1 \"x\" after its pixels, at byte 55"},
      {"a bitmap of an unknown depth", datafile({object("BMP ", bitmapData(12, 4, 4, 48))}),
       "object 1 \"x\" at byte 37 is a bitmap of colour depth 12 (not 8, 15, 16, 24, 32 or -32)"},
      {"a bitmap of no pixels", datafile({object("BMP ", bitmapData(8, 0, 7, 0))}), "is a bitmap of no pixels (0 x 7)"},
      {"a huge object count", datafile({object("DATA", pattern(8))}, 0xffffffff),
       "the object count 4294967295 at byte 8 cannot fit in the 33 bytes that follow"},
      {"a nested datafile that claims more objects",
       datafile({object("FILE", objectList({object("DATA", pattern(3), "inner")}, 5), "outer"),
                 object("DATA", pattern(200), "after")}),
       "the object count 5 of object 1 \"outer\" at byte 41 cannot fit in the 32 bytes that follow"},
      {"a nested datafile that claims fewer objects",
       datafile({object("FILE", objectList({object("DATA", pattern(3), "a"), object("DATA", pattern(3), "b")}, 1), "outer")}),
       "28 bytes in object 1 \"outer\" after its last object, at byte 73"},
      {"a nested object larger than its datafile",
       datafile({object("FILE", objectList({object("DATA", pattern(5), "inner", 30, 30)}), "outer")}),
       "truncated: the data of object 1 \"inner\" in object 1 \"outer\" at byte 74: 30 bytes needed, 5 left"},
      {"a nested datafile cut inside its object",
       datafile({object("FILE", objectList({object("DATA", pattern(30), "inner")}), "outer", 30, 30)}),
       "truncated: the sizes of object 1 \"inner\" in object 1 \"outer\" at byte 66: 8 bytes needed, 5 left"},
      {"datafiles nested too deep", nested(maxDatafileNesting + 1), "nests datafiles deeper than 16 levels"},
      {"an object compressed on its own", datafile({object("DATA", pattern(10), "x", 10, -30)}),
       "object 1 \"x\" at byte 25 is compressed on its own, which the game does not read"},
      {"an object whose two sizes differ", datafile({object("DATA", pattern(6), "x", 6, 3)}),
       "object 1 \"x\" at byte 25 declares 6 bytes in the file but 3 unpacked"},
      {"bytes after the last object", cat({datafile({object("DATA", pattern(3))}), pattern(5)}),
       "5 bytes after the last object, at byte 40"},
      {"a font without ranges", datafile({object("FONT", rangedFont({}))}),
       "object 1 \"x\" at byte 39 is a font with no character ranges"},
      {"a font range that runs backwards", datafile({object("FONT", rangedFont({fontRange(1, 40, 32, {})}))}),
       "font range 1 of object 1 \"x\" at byte 41 runs from character 40 to 32"},
      {"a font range of an unknown kind", datafile({object("FONT", rangedFont({fontRange(2, 32, 33, glyphs(2, 8, 4, true))}))}),
       "font range 1 of object 1 \"x\" at byte 41 is of kind 2 (not 1 for one bit or 8 for 8 bits a pixel)"},
      {"a font of one-bit and 8-bit ranges",
       datafile({object("FONT", rangedFont({fontRange(1, 32, 33, glyphs(2, 8, 4, true)),
                                            fontRange(8, 65, 66, glyphs(2, 3, 4, false))}))}),
       "font range 2 of object 1 \"x\" at byte 66 mixes one-bit and 8-bit characters in one font"},
      {"a font character cut short",
       datafile({object("FONT", prefix(rangedFont({fontRange(1, 32, 40, glyphs(9, 9, 5, true))}), 138))}),
       "truncated: the 9 x 5 pixels of character 40 of font range 1 of object 1 \"x\" at byte 166: 10 bytes needed, 9 left"},
      {"a font range of more characters than bytes",
       datafile({object("FONT", rangedFont({fontRange(1, 0, 0x7ffffff0, glyphs(2, 1, 1, true))}))}),
       "truncated: the 2147483633 characters of font range 1 of object 1 \"x\" at byte 50: at least 8589934532 bytes needed, 10 left"},
      {"a one-bit character of no width", datafile({object("FONT", rangedFont({fontRange(1, 65, 66, glyphs(2, 0, 3, true))}))}),
       "character 65 of font range 1 of object 1 \"x\" at byte 50 is a one-bit character of no width and 3 pixels high, "
       "which the library cannot draw"},
      {"an old fixed font with too few characters", datafile({object("FONT", cat({header16(8), pattern(95 * 8)}))}),
       "truncated: the 8-pixel-high characters of object 1 \"x\" at byte 39: 1792 bytes needed, 760 left"},
      {"an old proportional font with too few characters", datafile({object("FONT", cat({header16(-1), glyphs(95, 3, 4, false)}))}),
       "truncated: the size of character 127 of object 1 \"x\" at byte 1559: 4 bytes needed, 0 left"},
      {"a sample of 12 bits", datafile({object("SAMP", sampleData(12, 22050, 10, 20))}),
       "object 1 \"x\" at byte 37 is a sample of 12 bits (not 8 or 16, negative for stereo)"},
      {"a stereo sample of half its points", datafile({object("SAMP", sampleData(-16, 22050, 10, 20))}),
       "truncated: the 10 sample points of object 1 \"x\" at byte 45: 40 bytes needed, 20 left"},
      {"a MIDI track of a length below 0", datafile({object("MIDI", midiData({5, -16}))}),
       "track 1 of object 1 \"x\" at byte 48 has a length below 0"},
      {"a MIDI object without its last tracks", datafile({object("MIDI", midiData({5, 0, 7}, 8))}),
       "truncated: the length of track 30 of object 1 \"x\" at byte 171: 4 bytes needed, 0 left"},
      {"a palette of 768 bytes", datafile({object("PAL ", pattern(768))}),
       "object 1 \"x\" at byte 37 is a palette of 768 bytes, not 1024"},
      {"an RLE sprite", datafile({object("RLE ", pattern(20))}), "is an RLE sprite, which the game does not read"},
      {"a compiled sprite", datafile({object("CMP ", bitmap24)}), "is a compiled sprite, which the game does not read"},
  };
  // Some cases guard the arithmetic as well. A font range from 0 to 0x7ffffff0 has 2147483633
  // characters, and at 4 bytes for each size that is 8589934532 bytes, more than 32 bits can hold.
  // The cut font keeps 138 bytes: 4 + 9 + 8 x 14 = 125 for what comes before character 40, 4 for
  // its size, and so 9 of its 10 pixel bytes.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DatafileCheck r = checkDatafile(c.bytes);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.fault.find(c.fault), std::string::npos) << r.fault;
  }
}

TEST_F(DataCheck, FilesLargerThanTheLimitAreRefused) {
  // The data alone is as large as the limit, so the 37 bytes in front of it take the file over.
  Bytes big = datafile({object("DATA", Bytes(maxDatafileBytes, 0))});
  EXPECT_EQ(checkDatafile(big).fault, "it is larger than 16 MiB");

  // A small packed file can unpack to a lot: it is stopped at the limit.
  TempDir dir;
  Bytes zeros = datafile({object("DATA", Bytes(maxDatafileBytes + 100, 0))});
  const Bytes packed = packedByTheLibrary(zeros, dir);
  // Shows that the packed file is itself far below the limit, so the refusal must come from what
  // it unpacks to and not from its own size.
  ASSERT_LT(packed.size(), maxDatafileBytes / 4);
  EXPECT_EQ(checkDatafile(packed).fault, "it unpacks to more than 16 MiB");
}

// ------------------------------------------------------------ compressed files

// The library's own LZSS reader over bytes in memory, as its datafile
// loader runs it over a compressed file.
struct MemoryFile {
  // The bytes are borrowed, so the vector they come from must outlive the PACKFILE. pos moves up
  // to size and no further.
  const unsigned char *p;
  size_t size, pos;
};
// There is nothing to free: the source is a local variable of unpackedByTheLibrary().
int memClose(void *) { return 0; }
// The byte is returned as 0 to 255, so a 0xff in the data stays distinct from EOF, which is
// negative.
int memGetc(void *u) {
  MemoryFile *m = static_cast<MemoryFile *>(u);
  return m->pos < m->size ? m->p[m->pos++] : EOF;
}
int memUngetc(int, void *) { return EOF; }
// Returns the number of bytes copied, which is less than n when the data runs out.
long memFread(void *out, long n, void *u) {
  MemoryFile *m = static_cast<MemoryFile *>(u);
  long k = 0;
  for (; k < n && m->pos < m->size; k++) static_cast<unsigned char *>(out)[k] = m->p[m->pos++];
  return k;
}
// Writing, seeking and putting a byte back are refused through their return values; the source can
// just be read forwards.
int memPutc(int, void *) { return EOF; }
long memFwrite(const void *, long, void *) { return 0; }
int memFseek(void *, int) { return -1; }
// True as soon as the last byte has been taken, without a further read having to fail first.
int memFeof(void *u) { return static_cast<MemoryFile *>(u)->pos >= static_cast<MemoryFile *>(u)->size; }
int memFerror(void *) { return 0; }
// The entries are matched by position, so their order must stay that of the library's
// PACKFILE_VTABLE.
const PACKFILE_VTABLE memoryVtable = {memClose, memGetc, memUngetc, memFread, memPutc,
                                      memFwrite, memFseek, memFeof, memFerror};

// The stream starts after the four bytes of magic, so file must hold at least those. chunk must be
// above 0, or the first read ends the loop with nothing unpacked.
Bytes unpackedByTheLibrary(const Bytes &file, int chunk) {
  MemoryFile source = {file.data() + 4, file.size() - 4, 0};
  PACKFILE *pf = pack_fopen_vtable(&memoryVtable, &source);
  // This state holds the ring and the place inside an unfinished copy from one read to the next;
  // without it, small chunks could not continue where the last one stopped.
  LZSS_UNPACK_DATA *state = create_lzss_unpack_data();
  Bytes out, buf(size_t(chunk), 0);
  int k;
  while ((k = lzss_read(pf, state, chunk, buf.data())) > 0) {
    out.insert(out.end(), buf.begin(), buf.begin() + k);
    // A short read means that the stream has ended, so the reader is not called again on an
    // exhausted source.
    if (k < chunk) break;
  }
  free_lzss_unpack_data(state);
  pack_fclose(pf);
  return out;
}

// Random streams, mostly of literals and of references to bytes already
// written (any length, overlapping the bytes being made as well), some to
// anywhere in the ring, some cut inside a token: wherever our unpacking
// takes a stream, it makes exactly what the library makes of it, read in
// pieces of any size; the streams it refuses refer to ring bytes that the
// library never cleared.
TEST_F(DataCheck, UnpackingMakesWhatTheLibraryMakes) {
  // The seed is fixed and the generator's raw values are used without library distributions, so
  // each run sees the same streams. The two lower bounds after the loop depend on that.
  std::mt19937 random(20240611);
  int same = 0, refused = 0;
  for (int round = 0; round < 4000; round++) {
    Bytes file = {'s', 'l', 'h', '!'};
    // Counts the bytes the stream should unpack to so far, from which the ring position of the
    // next byte is worked out.
    int written = 0;
    const int tokens = int(random() % 200);
    for (int t = 0; t < tokens; t += 8) {
      // An index and not a reference, because the push_back calls that follow may move the
      // vector's storage. The flag byte must stand before its eight tokens, so it is filled in
      // afterwards, lowest bit first.
      const size_t flagsAt = file.size();
      file.push_back(0);
      for (int bit = 0; bit < 8; bit++) {
        // In every fourth round the stream opens with references into ring positions 4078 to 4095
        // and not with a literal, which provides the refusals counted below.
        const bool early = round % 4 == 0 && written < 18;  // the ring's uncleared bytes are still unwritten
        // Outside those rounds the first token has to be a literal, since nothing has been written
        // that a reference could point back to.
        if (!early && (random() % 3 == 0 || written == 0)) {
          file[flagsAt] |= uint8_t(1 << bit);
          file.push_back(uint8_t(random()));
          written++;
          continue;
        }
        // The four-bit field stores the length less 3, so 0 to 15 stand for copies of 3 to 18
        // bytes.
        const unsigned length = random() % 16;
        // One reference in eight or so goes to any distance in the ring; the others go back 1 to
        // written bytes. A distance shorter than the copy makes the copy overlap its own output.
        const unsigned back = random() % 8 == 0 || written == 0 ? unsigned(random() % 4096)
                                                                : 1 + unsigned(random()) % unsigned(written);
        // Output starts at ring position 4078, so byte n lands at (4078 + n) % 4096. The added
        // 4096 * 4 keeps the sum positive before back is taken off and vanishes in the remainder.
        // With written = 1 and back = 1 the result is 4078, the place of the first byte.
        const unsigned from = early ? 4078 + unsigned(random()) % 18 : (4078 + 4096 * 4 + unsigned(written) - back) % 4096;
        file.push_back(uint8_t(from));
        // The top four bits of the position share this byte with the length. Position 4078 is
        // 0xfee, so with length field 2 the pair of bytes is ee f2.
        file.push_back(uint8_t(((from >> 4) & 0xf0) | length));
        written += int(length) + 3;
      }
    }
    // Takes the last byte off about a quarter of the streams, often leaving a reference without
    // its second byte. The size test passes over streams that have no tokens.
    if (random() % 4 == 0 && file.size() > 5) file.pop_back();
    std::string fault;
    const Bytes ours = unpackLzss(file, fault);
    // A stream cut short is no fault here: the one refusal accepted is a reference to ring bytes
    // without a defined value, and then no partial output may come back.
    if (!fault.empty()) {
      EXPECT_NE(fault.find("refers to bytes not unpacked yet"), std::string::npos) << fault;
      EXPECT_TRUE(ours.empty());
      refused++;
      continue;
    }
    // Reads of 7 and of 1 byte make the library stop in the middle of copies and resume them,
    // while 4096 lets it run on; all three must give the same bytes.
    for (int chunk : {4096, 7, 1}) EXPECT_EQ(ours, unpackedByTheLibrary(file, chunk)) << "round " << round;
    same++;
  }
  // Without these bounds the loop could pass with nearly everything refused, or with no refusal
  // tried at all.
  EXPECT_GT(same, 3000);
  EXPECT_GT(refused, 10);
  std::printf("[ unpacked ] %d streams as the library does, %d refused\n", same, refused);

  // A literal, then five bytes from the one just written: the copy reads
  // what it has just made.
  std::string fault;
  // Flag byte 0x01 marks the first token as a literal and the second as a reference. ee f2 means
  // position 0xfee = 4078, where the 'A' went, and a length of 2 + 3 = 5, which gives six letters
  // in all.
  EXPECT_EQ(asString(unpackLzss({'s', 'l', 'h', '!', 0x01, 'A', 0xee, 0xf2}, fault)), "AAAAAA");
  EXPECT_EQ(fault, "");
  // The ring's first 4078 bytes start as zeros; the 18 after them the
  // library leaves as they were.
  EXPECT_EQ(unpackLzss({'s', 'l', 'h', '!', 0x00, 0xed, 0xf0}, fault), Bytes(3, 0));
  // ed f0 is position 4077, the last one cleared. The first byte of the copy is that zero; the
  // other two are read from 4078 and 4079, which the copy has just filled.
  EXPECT_EQ(fault, "");
  // One position further on, the copy would start at 4078, the very place its first byte is to go,
  // so it would read a byte that nothing has set. The reference sits after 4 bytes of magic and
  // the flag byte, hence byte 5.
  EXPECT_TRUE(unpackLzss({'s', 'l', 'h', '!', 0x00, 0xee, 0xf0}, fault).empty());
  EXPECT_EQ(fault, "the compressed data at byte 5 refers to bytes not unpacked yet");
  // The check passes on the unpacker's fault unchanged.
  EXPECT_EQ(checkDatafile({'s', 'l', 'h', '!', 0x00, 0xee, 0xf0}).fault, fault);
}

// ------------------------------------------------------------ what passes loads

// Every kind of object the check reads, in its sound forms: the check lets
// it through and the library loads it as its bytes say.
TEST_F(DataCheck, SoundObjectsOfEveryKindPassAndLoadAsTheirBytesSay) {
  // These three cast the first object's data without looking at its type, so a case may use one
  // only if its first object is of that kind.
  auto bitmapOf = [](const DATAFILE *df) { return static_cast<BITMAP *>(df[0].dat); };
  auto fontOf = [](const DATAFILE *df) { return static_cast<FONT *>(df[0].dat); };
  auto sampleOf = [](const DATAFILE *df) { return static_cast<SAMPLE *>(df[0].dat); };
  // The pixel data must fit exactly. For 5 x 3 pixels that is 15 bytes at depth 8, 30 at 15 and
  // 16, 45 at 32, where three bytes a pixel are stored, and 60 at -32 with alpha. The old fonts
  // hold 224 characters from 32 on, so their range ends at 32 + 224 - 1 = 255.
  struct Case {
    const char *what;
    Bytes bytes;
    // Called with the loaded file, which the loop below unloads afterwards, so it must not keep
    // the pointer.
    std::function<void(const DATAFILE *)> holds;
  } cases[] = {
      {"an empty datafile", datafile({}), [](const DATAFILE *df) { EXPECT_EQ(objectCount(df), 0); }},
      {"an 8-bit bitmap", datafile({object("BMP ", bitmapData(8, 5, 3, 15))}),
       [&](const DATAFILE *df) { EXPECT_EQ(bitmapOf(df)->w, 5); EXPECT_EQ(bitmapOf(df)->h, 3); }},
      {"a 15-bit bitmap", datafile({object("BMP ", bitmapData(15, 5, 3, 30))}),
       [&](const DATAFILE *df) { EXPECT_EQ(bitmapOf(df)->w, 5); }},
      {"a 16-bit bitmap", datafile({object("BMP ", bitmapData(16, 5, 3, 30))}),
       [&](const DATAFILE *df) { EXPECT_EQ(bitmapOf(df)->h, 3); }},
      {"a 32-bit bitmap, stored as RGB", datafile({object("BMP ", bitmapData(32, 5, 3, 45))}),
       [&](const DATAFILE *df) { EXPECT_EQ(bitmapOf(df)->w, 5); }},
      {"an RGBA bitmap", datafile({object("BMP ", bitmapData(-32, 5, 3, 60))}),
       [&](const DATAFILE *df) { EXPECT_EQ(bitmapOf(df)->w, 5); }},
      {"a bitmap 65535 pixels wide", datafile({object("BMP ", bitmapData(8, 65535, 1, 65535))}),
       [&](const DATAFILE *df) { EXPECT_EQ(bitmapOf(df)->w, 65535); }},
      {"a one-bit font of two ranges",
       datafile({object("FONT", rangedFont({fontRange(1, 32, 40, glyphs(9, 9, 5, true)), fontRange(1, 65, 66, glyphs(2, 0, 0, true))}))}),
       [&](const DATAFILE *df) {
         EXPECT_TRUE(is_mono_font(fontOf(df)));
         EXPECT_EQ(get_font_ranges(fontOf(df)), 2);
         // The library reports the last character of a range as a member of it, the same 66 that
         // was written to the file.
         EXPECT_EQ(get_font_range_end(fontOf(df), 1), 66);
         // The second range has glyphs of no size, so the height comes from the 9 x 5 glyphs of
         // the first.
         EXPECT_EQ(text_height(fontOf(df)), 5);
       }},
      {"an 8-bit font", datafile({object("FONT", rangedFont({fontRange(8, 32, 40, glyphs(9, 9, 5, false))}))}),
       [&](const DATAFILE *df) { EXPECT_TRUE(is_color_font(fontOf(df))); EXPECT_EQ(get_font_range_begin(fontOf(df), 0), 32); }},
      {"an old fixed font", datafile({object("FONT", cat({header16(8), pattern(224 * 8)}))}),
       [&](const DATAFILE *df) { EXPECT_EQ(get_font_range_end(fontOf(df), 0), 255); EXPECT_EQ(text_height(fontOf(df)), 8); }},
      {"an old proportional font", datafile({object("FONT", cat({header16(-1), glyphs(224, 3, 4, false)}))}),
       [&](const DATAFILE *df) { EXPECT_EQ(get_font_range_end(fontOf(df), 0), 255); EXPECT_EQ(text_height(fontOf(df)), 4); }},
      {"an 8-bit sample", datafile({object("SAMP", sampleData(8, 22050, 10, 10))}),
       [&](const DATAFILE *df) { EXPECT_EQ(sampleOf(df)->len, 10u); EXPECT_EQ(sampleOf(df)->bits, 8); }},
      {"a 16-bit stereo sample", datafile({object("SAMP", sampleData(-16, 44100, 10, 40))}),
       [&](const DATAFILE *df) { EXPECT_EQ(sampleOf(df)->bits, 16); EXPECT_NE(sampleOf(df)->stereo, 0); }},
      {"a MIDI object", datafile({object("MIDI", midiData({5, 0, 7}))}),
       [](const DATAFILE *df) {
         const MIDI *m = static_cast<const MIDI *>(df[0].dat);
         EXPECT_EQ(m->divisions, 96);
         // Track 1 is empty, so finding 7 here shows that an empty track does not shift the ones
         // after it.
         EXPECT_EQ(m->track[2].len, 7);
       }},
      {"a palette", datafile({object("PAL ", pattern(1024))}), [](const DATAFILE *df) { EXPECT_EQ(df[0].size, 1024); }},
      {"data of no bytes and of a type of our own",
       datafile({object("DATA", {}, "none"), object("ISOB", pattern(9), "own"), object("info", pattern(4), "info")}),
       [](const DATAFILE *df) { EXPECT_EQ(objectCount(df), 3); EXPECT_EQ(df[1].size, 9); }},
      {"datafiles nested as deep as allowed", nested(maxDatafileNesting),
       [](const DATAFILE *df) {
         // Goes down one datafile a step and confirms the type before the cast. After the last
         // step df is the innermost list, which holds the leaf.
         for (int i = 0; i < maxDatafileNesting; i++) {
           ASSERT_EQ(df[0].type, DAT_FILE);
           df = static_cast<const DATAFILE *>(df[0].dat);
         }
         EXPECT_STREQ(get_datafile_property(&df[0], DAT_NAME), "leaf");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DatafileCheck r = checkDatafile(c.bytes);
    // The loader must not be given bytes that the check refused, so a fault ends the test at this
    // point.
    ASSERT_TRUE(r.ok()) << r.fault;
    std::string fault;
    DATAFILE *df = loadDatafileBytes(r.plain, fault);
    ASSERT_TRUE(df) << fault;
    // A failed ASSERT inside holds leaves that function alone, so the unload below still runs.
    c.holds(df);
    unload_datafile(df);
  }
}

// ------------------------------------------------------------ files on disk

TEST_F(DataCheck, LoadingFromDiskNamesWhatWentWrong) {
  TempDir dir;
  std::string fault;
  EXPECT_EQ(loadCheckedDatafile(dir.path("none.dat").c_str(), fault), nullptr);
  EXPECT_EQ(fault, "the file cannot be opened");
  // A directory exists but yields no bytes, which separates the fault of reading from the fault of
  // opening tried above.
  mkdir(dir.path("adir.dat").c_str(), 0755);
  EXPECT_EQ(loadCheckedDatafile(dir.path("adir.dat").c_str(), fault), nullptr);
  EXPECT_EQ(fault, "the file cannot be read");
  const std::string cut = dir.write("cut.dat", asString(prefix(committed("player.dat"), 5000)));
  EXPECT_EQ(loadCheckedDatafile(cut.c_str(), fault), nullptr);
  // Searching backwards from position 0 can match at the very start and nowhere else, so this asks
  // whether the fault begins with the text.
  EXPECT_EQ(fault.rfind("truncated: ", 0), 0u) << fault;
  const std::string whole = dir.write("whole.dat", asString(committed("player.dat")));
  // The same bytes uncut must load, which shows that the refusal above came from the cut and not
  // from the way the file was written.
  DATAFILE *df = loadCheckedDatafile(whole.c_str(), fault);
  ASSERT_TRUE(df) << fault;
  EXPECT_EQ(objectCount(df), 4);
  unload_datafile(df);
}

// The level tool draws with the game's art: a damaged data file there is
// reported by name, with status 1.
TEST(DataCheckTool, RenderRefusesACutDataFileByName) {
  const std::string pack = std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck";
  struct Case {
    const char *file;
    // The number of bytes kept from the start; it must not be more than the committed file has, as
    // prefix() does not check.
    size_t keep;
    // Begins with the slash because it is joined to the data directory's path, so the message must
    // give the full path of the damaged file.
    std::string says;
  } cases[] = {
      {"maintiles.dat", 12, "/maintiles.dat: the object count 11 at byte 8 cannot fit in the 0 bytes that follow"},
      {"maintiles.dat", 20000, "/maintiles.dat: truncated: "},
      {"player.dat", 4000, "/player.dat: truncated: "},
      {"fonts.dat", 700, "/fonts.dat: truncated: "},
      {"backs.dat", 666, "/backs.dat: truncated: the data of object 1 \"gameback\" at byte 44"},
      {"marked.dat", 2000, "/marked.dat: truncated: the data of object 1 \"box_on_mark\" at byte 47"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(c.keep));
    // A new directory for each case, so that no cut file from an earlier one remains.
    TempDir d;
    mkdir(d.path("data").c_str(), 0755);
    for (const char *name : kDataFiles) {
      const Bytes file = committed(name);
      // All six files are written and one of them is cut, so a refusal cannot come from a file
      // that is absent.
      d.write(std::string("data/") + name, asString(std::string(name) == c.file ? prefix(file, c.keep) : file));
    }
    lvbytes::ProgramRun r = lvbytes::runProgram(
        ISOBOX_TOOL_PATH, {"render", pack, "--level", "1", "--data", d.path("data"), "-o", d.path("x.png")}, d);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(d.path("data") + c.says), std::string::npos) << r.err;
    // The first newline must also be the last character. Empty output would meet this too, as both
    // sides would then be npos, but the expectation above already calls for text.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

}  // namespace
