// Level records and level packs: reading, writing, and the rejection of
// malformed input. Fixtures are built as bytes by support/level_bytes.
#include <allegro.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>

#include "levelio/objectcodes.h"
#include "levelio/pack.h"
#include "levelio/record.h"
#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"
#include "resources/catalogue.h"
#include "support/level_bytes.h"
#include "world/level.h"

using lvbytes::Record;
using lvbytes::mapText;
using lvbytes::cellText;

namespace {

// Googletest builds a new fixture object for each TEST_F, so each test starts with its own dir,
// and SetUp runs again before each body. Files that one test writes through dir are therefore not
// shared with another through this member.
class LevelIo : public ::testing::Test {
 protected:
  void SetUp() override { lvbytes::startHeadless(); }
  lvbytes::TempDir dir;
};

// The loader hands back a raw pointer, which this wrapper takes over so that a failing assertion
// cannot leak the map. A refused record comes back as a null unique_ptr. The bytes go in as a
// std::string with its length, so zero codes inside them are kept.
std::unique_ptr<LevelMap> readBytes(const std::string &bytes, Game *game,
                                    LevelReadReport *report = nullptr) {
  std::istringstream in(bytes);
  return std::unique_ptr<LevelMap>(loadLevelFromStream(in, game, report));
}

// A figure that belongs to nothing, to see that the reader replaces a stale
// game->player.
Player *staleFigure() {
  // Being static, the object keeps a valid address for the whole run, so a Game that still points
  // at it after a failed expectation does not dangle.
  static Player stale(nullptr);
  return &stale;
}

}  // namespace

// The magics are compared by an explicit length of eight, so the test does not depend on a
// terminator after them. A change to one of these constants would make existing level files and
// packs unreadable.
TEST_F(LevelIo, ConstantsAreTheFileMagics) {
  EXPECT_EQ(std::string(header, 8), "MORVFILE");
  EXPECT_EQ(std::string(packheader, 8), "MORVPACK");
  EXPECT_EQ(std::string(catheader, 8), "LEVELCAT");
  EXPECT_EQ(fileSysVersion, 1);
}

TEST_F(LevelIo, ReadsEveryCodeIntoItsCellBottomFirst) {
  // The arguments are sizeX, sizeY and sizeZ. A fourth one, used further down, states how many
  // layers are stored when that differs from sizeZ. Each cell takes up to three codes, bottom
  // first.
  Record r(3, 2, 2);
  r.set(0, 0, 0, {0x10, 0x00, 0x00});
  r.set(1, 0, 0, {0x30, 0x40});          // a box resting on a mark
  r.set(2, 0, 0, {0x00, 0x00, 0x40});    // gaps leave no hole in the stack
  r.set(0, 1, 0, {0x50, 0x20});          // the figure on stairs facing NORTH
  r.set(1, 1, 0, {0x51, 0x54, 0x55});    // unlisted codes create nothing
  r.set(2, 1, 0, {0x52, 0x01, 0xFE});
  r.set(0, 0, 1, {0x53});
  r.set(1, 0, 1, {0x10, 0x10, 0x10});    // three walls in one cell
  r.set(2, 1, 1, {0x30});
  Game game;
  auto map = readBytes(r.bytes(), &game);
  ASSERT_TRUE(map);
  // One letter stands for one object, bottom first: 0x10 is #, 0x20 is P, 0x30 is M, 0x40 is B,
  // and 0x50 to 0x53 are n, e, s and w. Cells without objects are left out, which is why 0,1,1 and
  // 1,1,1 do not appear.
  EXPECT_EQ(mapText(map.get()),
            "0,0,0:# 1,0,0:MB 2,0,0:B 0,1,0:nP 1,1,0:e 2,1,0:s 0,0,1:w 1,0,1:### 2,1,1:M");
  EXPECT_EQ(map->sizeX, 3);
  EXPECT_EQ(map->sizeY, 2);
  EXPECT_EQ(map->sizeZ, 2);
  EXPECT_EQ(map->game, &game);
  // topLayer holds the highest layer of a column that has an object in it. Column 0,1 has its
  // stairs and figure on layer 0 and nothing above, while column 1,0 has walls on layer 1.
  EXPECT_EQ(map->topLayer[0][1], 0);
  EXPECT_EQ(map->topLayer[1][0], 1);
  ASSERT_NE(game.player, nullptr);
  EXPECT_EQ(game.player->cell, map->cells[0][1][0]);
  EXPECT_EQ(game.player->game, &game);
  // The figure was the second code of its cell, so the stairs at index 0 are what it stands on.
  // The reader has to set this link itself, since no move has taken place yet.
  EXPECT_EQ(game.player->standingOn, map->cells[0][1][0]->objs[0]);
  // This box was the third code, after two zeros, yet it sits at index 0: the stack index counts
  // objects made, not code positions.
  EXPECT_EQ(map->cells[2][0][0]->objs[0]->cell, map->cells[2][0][0]);
  // The later-read mark comes first.
  ASSERT_EQ(map->requirements.size(), 2u);
  EXPECT_EQ(map->requirements.front(), static_cast<XMark *>(map->cells[2][1][1]->objs[0]));
  EXPECT_EQ(map->requirements.back(), static_cast<XMark *>(map->cells[1][0][0]->objs[0]));
  // Stairs codes run in step with the facing values: 0x50 + f gives facing f, so 0x52 in cell
  // 2,1,0 must read as facing 2. The table lists the cells in that order.
  for (int f = 0; f < 4; f++) {
    static const int at[4][3] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {0, 0, 1}};
    auto *s = static_cast<Stairs *>(map->cells[at[f][0]][at[f][1]][at[f][2]]->objs[0]);
    EXPECT_EQ(s->facing, f);
  }
}

// Every byte as the code of a cell: the reader refuses it, makes nothing
// of it, or makes one object, which the writer stores as that very byte,
// whose letter in text levels stands for that byte alone, and which is a
// requirement of the level when it is a mark. Which byte makes what is
// held by the reading test above, from bytes built by hand.
TEST_F(LevelIo, EveryCodeTheReaderTakesTheWriterStoresAsItWas) {
  std::set<char> letters;
  for (int code = 0; code < 256; code++) {
    SCOPED_TRACE(code);
    Record r(1, 1, 1);
    r.set(0, 0, 0, {code});
    // The code stands alone at the bottom of the only cell, with two zeros above it. Nothing can
    // be buried and no byte is absent, so a refusal can only be due to the code itself.
    LevelReadReport report;
    auto map = readBytes(r.bytes(), nullptr, &report);
    if (!map) {
      EXPECT_EQ(report.problem, LEVEL_END_CODE);
      continue;
    }
    const Cell *c = map->cells[0][0][0];
    // A code that makes no object must have no row in the code table either, otherwise the table
    // and the reader would disagree about which codes are in use.
    if (c->empty()) {
      EXPECT_EQ(objectCodeFor(code), nullptr);
      continue;
    }
    ASSERT_EQ(c->count, 1);
    std::ostringstream written;
    ASSERT_TRUE(writeLevelRecord(written, *map));
    // The record has one layer, which is occupied, and its code is already at the bottom. The
    // writer therefore has nothing to compact or drop, and the whole record can be compared byte
    // for byte.
    EXPECT_EQ(written.str(), r.bytes());
    EXPECT_EQ(map->requirements.size(), c->objs[0]->ofClass("XMark") ? 1u : 0u);
    const ObjectCode *row = objectCodeOf(c->objs[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(objectCodeFor(code), row);
    EXPECT_EQ(objectCodeForLetter(row->letter), row);
    // insert reports false in second when the letter is already in the set, which would mean that
    // two codes share it and a text level could not be turned back into one definite code.
    EXPECT_TRUE(letters.insert(row->letter).second) << "the letter " << row->letter << " of two codes";
  }
  // Without this check the loop would also pass if no code at all made an object, since the
  // comparisons above would then be skipped.
  EXPECT_FALSE(letters.empty());
  for (char letter : {'.', '\0', 'F', 'N', ' '}) EXPECT_EQ(objectCodeForLetter(letter), nullptr) << letter;
  // A floor is an object without a code. Looking it up by object must give null, which is the case
  // the writer meets in the floor test further down.
  PlainFloor floor;
  EXPECT_EQ(objectCodeOf(&floor), nullptr);
}

TEST_F(LevelIo, WallsTakeTheirLookFromTheirLayerAndLayerThreeUpLooksLikeLayerTwo) {
  BITMAP *art[11];
  // Each slot of tile gets its own bitmap, so a wall that picks the wrong index is caught by
  // comparing pointers. The drawn content plays no part.
  for (int i = 0; i < 11; i++) tile[i] = art[i] = create_bitmap(4 + i, 4);
  Record r(1, 1, 5);
  for (int z = 0; z < 5; z++) r.set(0, 0, z, {0x10});
  auto map = readBytes(r.bytes(), nullptr);
  ASSERT_TRUE(map);
  // A wall on layer z takes tile z + 1, capped at 3: layers 0, 1 and 2 take tiles 1, 2 and 3, and
  // layers 3 and 4 take tile 3 again.
  const int expected[5] = {1, 2, 3, 3, 3};
  for (int z = 0; z < 5; z++)
    for (int o = 0; o < 4; o++)
      EXPECT_EQ(map->cells[0][0][z]->objs[0]->images[o], art[expected[z]]) << "layer " << z;
  // The walls point at the bitmaps, so the map goes first. The slots of tile are then cleared
  // because the array outlives this test, and later walls would otherwise pick up destroyed
  // bitmaps.
  map.reset();
  for (int i = 0; i < 11; i++) {
    destroy_bitmap(art[i]);
    tile[i] = nullptr;
  }
}

TEST_F(LevelIo, NoStoredLayerGivesAnEmptyMapOfTheStatedSize) {
  // -1: the record ends where L belongs, which reads like 0xFF.
  for (int layers : {0x00, 0x80, 0xFF, -1}) {
    // With no stored layers the record is just its 13 bytes of head: eight of magic, the version,
    // three sizes and the layer count at offset 12. Cutting it to 12 bytes removes exactly that
    // count.
    Record r(4, 3, 2, 0);
    std::string bytes = r.bytes();
    if (layers < 0)
      bytes.resize(12);
    else
      bytes[12] = static_cast<char>(layers);
    // The grid has two layers, yet 0x80 and 0xFF are read as no layers instead of being refused as
    // too many, as a count of 3 would be.
    LevelReadReport report;
    auto map = readBytes(bytes, nullptr, &report);
    ASSERT_TRUE(map) << layers;
    EXPECT_EQ(map->sizeX, 4);
    EXPECT_EQ(map->sizeY, 3);
    EXPECT_EQ(map->sizeZ, 2);
    EXPECT_EQ(mapText(map.get()), "");
    // A topLayer of -1 marks a column without objects. Zero would not do, because it means that
    // the highest object lies on layer 0.
    for (int x = 0; x < 4; x++)
      for (int y = 0; y < 3; y++) EXPECT_EQ(map->topLayer[x][y], -1);
  }
}

TEST_F(LevelIo, LargestGridAndFewerStoredLayers) {
  // 127 is the largest size the reader accepts; 128 is among the malformed records below. Only one
  // of the three layers is stored, which makes 127 * 127 * 3 = 48387 code bytes.
  Record r(127, 127, 3, 1);
  // This is the far corner of the stored layer, so the box only lands here if the reader has
  // stepped through the whole grid with the right strides.
  r.set(126, 126, 0, {0x40});
  auto map = readBytes(r.bytes(), nullptr);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->sizeX, 127);
  EXPECT_EQ(map->sizeZ, 3);
  EXPECT_EQ(cellText(map.get(), 126, 126, 0), "B");
}

// A null game is allowed: the reader must then skip the link to game->player but still build the
// same cells.
TEST_F(LevelIo, WithoutAGameTheFigureIsPlacedButLinkedToNothing) {
  Record r(2, 1, 1);
  r.set(1, 0, 0, {0x20});
  auto map = readBytes(r.bytes(), nullptr);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->game, nullptr);
  ASSERT_EQ(cellText(map.get(), 1, 0, 0), "P");
  EXPECT_EQ(static_cast<Player *>(map->cells[1][0][0]->objs[0])->game, nullptr);
}

TEST_F(LevelIo, TheLastFigureReadIsTheGamesAndALevelWithoutOneLeavesNone) {
  Record two(2, 1, 1);
  two.set(0, 0, 0, {0x20});
  two.set(1, 0, 0, {0x20});
  Game game;
  auto map = readBytes(two.bytes(), &game);
  ASSERT_TRUE(map);
  // Both figures stay in the map. The second one replaces the first in game->player because each
  // figure read overwrites that pointer.
  EXPECT_EQ(game.player, map->cells[1][0][0]->objs[0]);

  Record none(2, 1, 1);
  none.set(0, 0, 0, {0x40});
  // The stale pointer shows that the reader clears game->player itself: a level without a figure
  // must not leave the one of the previous level behind.
  game.player = staleFigure();
  auto other = readBytes(none.bytes(), &game);
  ASSERT_TRUE(other);
  EXPECT_EQ(game.player, nullptr);
}

// The record is 13 bytes of head and three codes. The reader must take these 16 and no more, so a
// caller can go on reading whatever follows in the same stream.
TEST_F(LevelIo, StreamStopsRightAfterTheRecord) {
  Record r(1, 1, 1);
  r.set(0, 0, 0, {0x10});
  std::istringstream in(r.bytes() + "XY");
  std::unique_ptr<LevelMap> map(loadLevelFromStream(in, nullptr));
  ASSERT_TRUE(map);
  EXPECT_EQ(in.get(), 'X');
}

// One malformed record with the verdict expected for it. The offset counts from the first byte of
// the record: version at 8, sizes at 9 to 11, layer count at 12, codes from 13 on.
struct BadRecord {
  const char *what;
  std::string bytes;
  levelProblem problem;
  long offset;  // -1: not checked
};

// Builds a head byte by byte without checking anything, so it can produce the short and
// out-of-range heads that the reader must refuse. Each number is cut to one byte, so 0x80 and 0xFF
// pass through as they are.
static std::string head(int version, std::initializer_list<int> rest) {
  std::string s = "MORVFILE";
  s += static_cast<char>(version);
  for (int b : rest) s += static_cast<char>(b);
  return s;
}

static std::vector<BadRecord> badRecords() {
  std::vector<BadRecord> v;
  v.push_back({"empty input", "", LEVEL_BAD_MAGIC, 0});
  v.push_back({"short magic", "MORVFIL", LEVEL_BAD_MAGIC, 0});
  // Five more bytes bring this and the next record to the full 13 bytes of a head, so the magic is
  // the only thing that can be refused.
  v.push_back({"wrong magic", "MORVPACK" + std::string(5, '\1'), LEVEL_BAD_MAGIC, 0});
  v.push_back({"lower-case magic", "morvfile" + std::string(5, '\1'), LEVEL_BAD_MAGIC, 0});
  // A version byte that is absent gives the same problem and offset as a wrong one; only absent
  // sizes are reported as a short head.
  v.push_back({"no version", "MORVFILE", LEVEL_BAD_VERSION, 8});
  v.push_back({"version 2", head(2, {1, 1, 1, 0}), LEVEL_BAD_VERSION, 8});
  v.push_back({"version 0", head(0, {1, 1, 1, 0}), LEVEL_BAD_VERSION, 8});
  // In this and the next two records the offset is that of the first size byte that is not there:
  // 9, 10 or 11.
  v.push_back({"no size", head(1, {}), LEVEL_SHORT_HEAD, 9});
  v.push_back({"one size", head(1, {2}), LEVEL_SHORT_HEAD, 10});
  v.push_back({"two sizes", head(1, {2, 2}), LEVEL_SHORT_HEAD, 11});
  v.push_back({"sizeX 0", head(1, {0, 1, 1, 0}), LEVEL_BAD_SIZE, -1});
  v.push_back({"sizeY 0", head(1, {1, 0, 1, 0}), LEVEL_BAD_SIZE, -1});
  v.push_back({"sizeZ 0", head(1, {1, 1, 0, 0}), LEVEL_BAD_SIZE, -1});
  // 0x80 is 128, one above the largest size allowed. Both ends of the range are covered, as the
  // three records above have a size of 0.
  v.push_back({"sizeX 128", head(1, {0x80, 1, 1, 0}), LEVEL_BAD_SIZE, -1});
  v.push_back({"sizeZ 255", head(1, {1, 1, 0xFF, 0}), LEVEL_BAD_SIZE, -1});
  // Nine zero bytes are the codes of three layers of one cell, so the data matches the count. What
  // is wrong is that the count of 3 exceeds the sizeZ of 2.
  v.push_back({"more layers than the grid", head(1, {1, 1, 2, 3}) + std::string(9, '\0'),
               LEVEL_TOO_MANY_LAYERS, 12});
  {
    // Four cells of three codes make 12 codes, so the last has index 11 and lies at 13 + 11 = 24.
    // The cut version ends just before that byte and reports the same offset with another problem.
    Record r(2, 2, 1);
    r.set(1, 1, 0, {0x10, 0x40, 0xFF});
    v.push_back({"0xFF in the last code position", r.bytes(), LEVEL_END_CODE, 13 + 11});
    std::string cut = r.bytes();
    cut.pop_back();
    v.push_back({"one byte short of the last code", cut, LEVEL_SHORT_CODES, 13 + 11});
  }
  {
    // The first cell takes offsets 13 to 15, so its figure has been read by the time the code at
    // 16 fails. These two records check that game->player does not keep pointing at a figure of
    // the discarded map.
    Record r(2, 1, 1);
    r.set(0, 0, 0, {0x20});
    r.set(1, 0, 0, {0xFF});
    v.push_back({"0xFF after a figure", r.bytes(), LEVEL_END_CODE, 16});
    std::string cut = r.bytes().substr(0, 16);
    v.push_back({"ends after a figure", cut, LEVEL_SHORT_CODES, 16});
  }
  {
    // Boxes and the figure have to be the top object of their cell. The offset reported is that of
    // the code above, here the wall at 14, not that of the box at 13.
    Record r(1, 1, 1);
    r.set(0, 0, 0, {0x40, 0x10});
    v.push_back({"wall above a box", r.bytes(), LEVEL_BURIED_MOVER, 14});
  }
  {
    Record r(1, 1, 1);
    r.set(0, 0, 0, {0x20, 0x30});
    v.push_back({"mark above the figure", r.bytes(), LEVEL_BURIED_MOVER, 14});
  }
  {
    Record r(1, 1, 1);
    // The code 0x77 makes nothing, so it does not bury the box at 13 itself. It must not hide that
    // box from the check either: the second box, at 15, is the one refused.
    r.set(0, 0, 0, {0x40, 0x77, 0x40});
    v.push_back({"box above a box past an unlisted code", r.bytes(), LEVEL_BURIED_MOVER, 15});
  }
  {
    Record r(1, 1, 1);
    r.set(0, 0, 0, {0x40, 0x20});
    v.push_back({"figure above a box", r.bytes(), LEVEL_BURIED_MOVER, 14});
  }
  return v;
}

TEST_F(LevelIo, MalformedRecordsAreRejectedAndLeaveNoFigure) {
  for (const BadRecord &b : badRecords()) {
    SCOPED_TRACE(b.what);
    Game game;
    // Each round starts from a stale pointer, so a reader that returned early on a bad head
    // without clearing game->player would be caught.
    game.player = staleFigure();
    LevelReadReport report;
    auto map = readBytes(b.bytes, &game, &report);
    EXPECT_FALSE(map);
    EXPECT_EQ(game.player, nullptr);
    EXPECT_EQ(report.problem, b.problem);
    if (b.offset >= 0) {
      EXPECT_EQ(report.offset, b.offset);
    }
    EXPECT_FALSE(levelProblemText(report).empty());
    // The short form gives the same verdict.
    std::istringstream in(b.bytes);
    // Here both the game and the report are null, so the failure paths must work without either of
    // them.
    std::unique_ptr<LevelMap> plain(loadLevelFromStream(in, nullptr));
    EXPECT_FALSE(plain);
  }
}

TEST_F(LevelIo, AFailureStopsReadingAtTheBadCode) {
  Record r(2, 1, 1);
  r.set(0, 0, 0, {0xFF, 0x10});
  std::istringstream in(r.bytes());
  EXPECT_EQ(loadLevelFromStream(in, nullptr), nullptr);
  // Getting 0x10 shows that the bad code was taken from the stream and nothing after it was.
  EXPECT_EQ(in.get(), 0x10);
}

TEST_F(LevelIo, ReadLevelV1StartsAfterTheVersionByte) {
  // Dropping nine bytes removes the magic and the version, which the caller of readLevelV1 must
  // already have consumed.
  std::string bytes = Record(2, 1, 1).bytes().substr(9);
  // The index skips three sizes, the layer count and the three codes of cell 0,0,0, so it names
  // the bottom code of cell 1,0,0.
  bytes[3 + 1 + 3] = 0x40;
  std::istringstream in(bytes);
  std::unique_ptr<LevelMap> map(readLevelV1(in, nullptr));
  ASSERT_TRUE(map);
  EXPECT_EQ(mapText(map.get()), "1,0,0:B");
}

TEST_F(LevelIo, LoadFromDiskReadsAFileAndFailsOnAMissingOne) {
  Record r(1, 1, 1);
  r.set(0, 0, 0, {0x10, 0x20});
  std::string path = dir.write("one.lvl", r.bytes());
  Game game;
  std::unique_ptr<LevelMap> map(loadLevelFromDisk(path.c_str(), &game));
  ASSERT_TRUE(map);
  EXPECT_EQ(mapText(map.get()), "0,0,0:#P");
  EXPECT_EQ(game.player, map->cells[0][0][0]->objs[1]);

  // A file that cannot be opened counts as a failed load like any other: the figure pointer is
  // cleared although no byte was read.
  game.player = staleFigure();
  LevelReadReport report;
  EXPECT_EQ(loadLevelFromDisk(dir.path("missing.lvl").c_str(), &game, &report), nullptr);
  EXPECT_EQ(report.problem, LEVEL_NOT_OPENED);
  EXPECT_EQ(game.player, nullptr);
}

// ---------------------------------------------------------------------------
// Writer

namespace {

// Returns a map that the caller must own. It is built through pushObj and not by the reader, so
// the writer can be checked without relying on the reader being right.
LevelMap *handMadeMap(Game *game) {
  // Walls on layers 0 to 2, boxes, marks, stairs of every facing, one figure,
  // in a grid taller than what it holds.
  auto *m = new LevelMap(game, 3, 2, 5);
  // pushObj puts the object on top of the cell's stack, so the order of the calls below is the
  // bottom-first order in which the codes are stored.
  auto put = [&](int x, int y, int z, Obj *o) { m->cells[x][y][z]->pushObj(o); };
  put(0, 0, 0, new PlainWall(0));
  put(0, 0, 1, new PlainWall(1));
  put(0, 0, 2, new PlainWall(2));
  put(1, 0, 0, new PlainWall(0));
  put(1, 0, 1, new Stairs(NORTH));
  put(1, 0, 1, new Player(game));
  auto *mark = new XMark();
  put(2, 0, 0, mark);
  // The mark is entered in requirements as well as in its cell, which is the state the reader
  // leaves for a mark it has read.
  m->requirements.push_front(mark);
  put(2, 0, 0, new Box());
  put(0, 1, 0, new Stairs(EAST));
  put(1, 1, 0, new Stairs(SOUTH));
  put(2, 1, 0, new Stairs(WEST));
  put(2, 1, 1, new Box());
  return m;
}

}  // namespace

TEST_F(LevelIo, WriterStoresTheLayoutAndReadsBackTheSameObjects) {
  Game game;
  std::unique_ptr<LevelMap> original(handMadeMap(&game));
  std::string path = dir.path("out.lvl");
  ASSERT_EQ(saveLevelToDisk(path.c_str(), original.get()), 1);
  std::ostringstream stream;
  // Saving to disk and writing to a stream must give the same bytes, so the layout check below
  // holds for both.
  EXPECT_TRUE(writeLevelRecord(stream, *original));
  EXPECT_EQ(stream.str(), lvbytes::readFile(path));

  // Only the three occupied layers are stored; sizeZ stays 5.
  Record expected(3, 2, 5, 3);
  // The walls were made with looks 0, 1 and 2 but all are stored as 0x10. The look is not in the
  // file; the reader derives it again from the layer.
  expected.set(0, 0, 0, {0x10});
  expected.set(0, 0, 1, {0x10});
  expected.set(0, 0, 2, {0x10});
  expected.set(1, 0, 0, {0x10});
  expected.set(1, 0, 1, {0x50, 0x20});
  expected.set(2, 0, 0, {0x30, 0x40});
  expected.set(0, 1, 0, {0x51});
  expected.set(1, 1, 0, {0x52});
  expected.set(2, 1, 0, {0x53});
  expected.set(2, 1, 1, {0x40});
  EXPECT_EQ(lvbytes::readFile(path), expected.bytes());

  // A second Game is used so that the figure checked at the end can only have been set by this
  // load.
  Game other;
  std::unique_ptr<LevelMap> back(loadLevelFromDisk(path.c_str(), &other));
  ASSERT_TRUE(back);
  EXPECT_EQ(mapText(back.get()), mapText(original.get()));
  EXPECT_EQ(back->sizeX, 3);
  EXPECT_EQ(back->sizeY, 2);
  EXPECT_EQ(back->sizeZ, 5);
  EXPECT_EQ(back->requirements.size(), 1u);
  EXPECT_NE(other.player, nullptr);
}

TEST_F(LevelIo, WriterCompactsGapsAndDropsTrailingEmptyLayers) {
  // All four layers are stored here. Only layer 0 yields an object, so the written record shrinks
  // to one layer and its box moves from the third code to the first, while sizeZ stays 4.
  Record r(1, 1, 4);
  r.set(0, 0, 0, {0x00, 0x00, 0x40});
  r.set(0, 0, 1, {0x00, 0x99, 0x00});  // creates nothing
  auto map = readBytes(r.bytes(), nullptr);
  ASSERT_TRUE(map);
  std::string path = dir.path("gaps.lvl");
  ASSERT_EQ(saveLevelToDisk(path.c_str(), map.get()), 1);
  Record expected(1, 1, 4, 1);
  expected.set(0, 0, 0, {0x40});
  EXPECT_EQ(lvbytes::readFile(path), expected.bytes());
}

TEST_F(LevelIo, WritingAnEmptyMapStoresOneEmptyLayer) {
  LevelMap map(nullptr, 3, 2, 4);
  std::string path = dir.path("empty.lvl");
  ASSERT_EQ(saveLevelToDisk(path.c_str(), &map), 1);
  std::string bytes = lvbytes::readFile(path);
  // At least one layer is written even when nothing is occupied: 3 * 3 * 2 = 18 zero bytes, three
  // codes for each of the 3 by 2 cells.
  EXPECT_EQ(bytes, head(1, {3, 2, 4, 1}) + std::string(3 * 3 * 2, '\0'));
}

TEST_F(LevelIo, WritingAPlainFloorFailsAndEndsTheFileWithFF) {
  LevelMap map(nullptr, 2, 1, 1);
  map.cells[0][0][0]->pushObj(new PlainWall(0));
  map.cells[1][0][0]->pushObj(new PlainFloor());
  map.cells[1][0][0]->pushObj(new Box());
  std::string path = dir.path("floor.lvl");
  EXPECT_EQ(saveLevelToDisk(path.c_str(), &map), 0);
  // The wall's cell is written in full, then 0xFF takes the place of the floor's code and writing
  // stops, so the box above the floor is not stored. The explicit length of 4 is needed because
  // the literal contains zero bytes.
  EXPECT_EQ(lvbytes::readFile(path), head(1, {2, 1, 1, 1}) + std::string("\x10\0\0\xFF", 4));
  // The stream writer stops at the same place.
  std::ostringstream out;
  EXPECT_FALSE(writeLevelRecord(out, map));
  EXPECT_EQ(out.str(), lvbytes::readFile(path));
  // Since the reader refuses 0xFF as a code, the file left by a failed save cannot be loaded as if
  // it were a complete level.
  std::unique_ptr<LevelMap> back(loadLevelFromDisk(path.c_str(), nullptr));
  EXPECT_FALSE(back);
}

TEST_F(LevelIo, WriterReportsAFileThatCannotBeCreatedOrWritten) {
  LevelMap map(nullptr, 2, 2, 2);
  map.cells[0][0][0]->pushObj(new PlainWall(0));
  EXPECT_EQ(saveLevelToDisk(dir.path("no/such/dir.lvl").c_str(), &map), 0);
  EXPECT_EQ(saveLevelToDisk(dir.path("").c_str(), &map), 0);  // a directory
  // On Linux this device can be opened but refuses written data for lack of space. A record this
  // short can stay in a buffer until it is flushed or closed, so the save must notice errors that
  // late. Where the device does not exist, the check is skipped.
  if (FILE *full = std::fopen("/dev/full", "wb")) {
    std::fclose(full);
    EXPECT_EQ(saveLevelToDisk("/dev/full", &map), 0);
  }
  EXPECT_EQ(saveLevelToDisk(dir.path("null.lvl").c_str(), nullptr), 0);
}

// All six layers are occupied and nothing needs compacting, so the output must equal the input.
// Walls above layer 2, which share one look, are still stored layer by layer.
TEST_F(LevelIo, HighWallsSurviveARoundTrip) {
  Record r(1, 1, 6);
  for (int z = 0; z < 6; z++) r.set(0, 0, z, {0x10});
  auto map = readBytes(r.bytes(), nullptr);
  ASSERT_TRUE(map);
  std::string path = dir.path("tower.lvl");
  ASSERT_EQ(saveLevelToDisk(path.c_str(), map.get()), 1);
  EXPECT_EQ(lvbytes::readFile(path), r.bytes());
}

// ---------------------------------------------------------------------------
// Level packs

namespace {

// A record of two cells: the first always holds a wall with the figure on it, the second the given
// code, which tells the levels of a pack apart. It is 13 + 6 = 19 bytes long whatever the code;
// code 0 leaves the second cell empty.
std::string recordWith(int code) {
  Record r(2, 1, 1);
  r.set(0, 0, 0, {0x10, 0x20});
  r.set(1, 0, 0, {code});
  return r.bytes();
}

}  // namespace

TEST_F(LevelIo, PackGivesTitleNamesAndLevelsByNumber) {
  std::string bytes = lvbytes::pack(
      "Standard", {{"First", recordWith(0x40)}, {"Second", recordWith(0x30)}, {"Third", recordWith(0x10)}});
  std::string path = dir.write("three.pck", bytes);
  LevelManager pack;
  EXPECT_FALSE(pack.attached);
  // The result is 0 for success, 1 for a file that cannot be opened and 2 for contents that are
  // not a valid pack.
  ASSERT_EQ(pack.attachToLevelPack(path), 0);
  EXPECT_TRUE(pack.attached);
  EXPECT_EQ(pack.packTitle, "Standard");
  ASSERT_EQ(pack.levelCount, 3);
  EXPECT_EQ(pack.levelNames, (std::vector<std::string>{"First", "Second", "Third"}));
  ASSERT_EQ(pack.levelOffsets.size(), 3u);
  // The catalogue starts at 59: eight bytes of magic, one skipped, 40 of title, two of count and
  // eight of catalogue header. An entry takes 44 bytes, four for the offset and 40 for the name.
  // Three entries therefore put the first record at 191.
  EXPECT_EQ(pack.levelOffsets[0], 59 + 3 * 44);

  Game game;
  // Levels are numbered from 1, while levelNames and levelOffsets are indexed from 0, so level 1
  // is the record at levelOffsets[0].
  std::unique_ptr<LevelMap> first(pack.loadLevel(1, &game));
  ASSERT_TRUE(first);
  EXPECT_EQ(mapText(first.get()), "0,0,0:#P 1,0,0:B");
  EXPECT_EQ(game.player, first->cells[0][0][0]->objs[1]);
  EXPECT_EQ(first->game, &game);
  std::unique_ptr<LevelMap> last(pack.loadLevel(3, nullptr));
  ASSERT_TRUE(last);
  EXPECT_EQ(mapText(last.get()), "0,0,0:#P 1,0,0:#");
  // Levels load in any order, and again.
  std::unique_ptr<LevelMap> second(pack.loadLevel(2, nullptr));
  ASSERT_TRUE(second);
  EXPECT_EQ(mapText(second.get()), "0,0,0:#P 1,0,0:M");
  std::unique_ptr<LevelMap> again(pack.loadLevel(1, nullptr));
  ASSERT_TRUE(again);
  EXPECT_EQ(mapText(again.get()), mapText(first.get()));

  // A number outside the pack is treated as a failed load and clears the figure too. The numbers
  // tried lie just outside the range of 1 to 3, plus a negative one.
  game.player = staleFigure();
  EXPECT_EQ(pack.loadLevel(0, &game), nullptr);
  EXPECT_EQ(game.player, nullptr);
  EXPECT_EQ(pack.loadLevel(4, nullptr), nullptr);
  EXPECT_EQ(pack.loadLevel(-1, nullptr), nullptr);
}

TEST_F(LevelIo, PackWriterLaysOutWhatTheLayoutSaysAndTheManagerReads) {
  // Names of 39 characters fill their field up to the closing NUL, and the third name has a byte
  // above 0x7F, which must be stored unchanged.
  const std::vector<std::pair<std::string, std::string>> levels = {
      {"First", recordWith(0x40)}, {std::string(39, 'n'), recordWith(0x30)}, {"\x80 odd;", recordWith(0x10)}};
  std::vector<PackLevel> given;
  for (const auto &l : levels) given.push_back(PackLevel{l.first, l.second});
  std::ostringstream out;
  ASSERT_TRUE(writeLevelPack(out, std::string(39, 't'), given));
  EXPECT_TRUE(out.str() == lvbytes::pack(std::string(39, 't'), levels));
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(dir.write("written.pck", out.str())), 0);
  EXPECT_EQ(pack.levelNames[1], std::string(39, 'n'));
  std::unique_ptr<LevelMap> last(pack.loadLevel(3, nullptr));
  ASSERT_TRUE(last);
  EXPECT_EQ(mapText(last.get()), "0,0,0:#P 1,0,0:#");

  // A pack without levels can be written: it consists of the 59 bytes up to the end of the
  // catalogue header.
  std::ostringstream none;
  ASSERT_TRUE(writeLevelPack(none, "Empty", {}));
  EXPECT_TRUE(none.str() == lvbytes::pack("Empty", {}));
}

TEST_F(LevelIo, PackWriterRefusesWhatAPackCannotHoldAndWritesNothing) {
  // The limits come from the layout. A 40-byte text field must keep one byte for its NUL, which
  // leaves 39 characters, and the two-byte count cannot go beyond 65535. A NUL inside a title
  // would make the reader end it there.
  const PackLevel one{"One", recordWith(0x40)};
  const struct {
    const char *what;
    std::string title;
    std::vector<PackLevel> levels;
  } cases[] = {
      {"empty title", "", {one}},
      {"title of 40", std::string(40, 't'), {one}},
      {"NUL in the title", std::string("a\0b", 3), {one}},
      {"empty name", "T", {one, PackLevel{"", recordWith(0x10)}}},
      {"name of 40", "T", {PackLevel{std::string(40, 'n'), recordWith(0x10)}}},
      {"65536 levels", "T", std::vector<PackLevel>(65536, one)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream out;
    EXPECT_FALSE(writeLevelPack(out, c.title, c.levels));
    // The stream must still be empty, so the writer has to check the title and all levels before
    // it puts out the first byte.
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream most;
  // This is the largest count the two bytes can hold, one less than the case refused above, and it
  // must also be read back as an unsigned number.
  EXPECT_TRUE(writeLevelPack(most, "T", std::vector<PackLevel>(65535, one)));
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(dir.write("most.pck", most.str())), 0);
  EXPECT_EQ(pack.levelCount, 65535);
}

TEST_F(LevelIo, PackRecordsMayLieAnywhereAndShareAnOffset) {
  // Records before the catalogue's end would be odd; after it, in reverse
  // order, with two entries for one record and the skipped byte 0xFF.
  std::string a = recordWith(0x40), b = recordWith(0x30);
  // The mark's record b lies first, at 191, and the box's record a follows 19 bytes later, at 210.
  // Entries 1 and 3 both point at 210 and entry 2 at 191, so the loader must go by the offset and
  // not by the order in the catalogue.
  const int32_t start = 59 + 3 * 44;
  std::string bytes = lvbytes::packHead("Mixed", 3, 0xFF) +
                      lvbytes::catalogueEntry(start + static_cast<int32_t>(b.size()), "A") +
                      lvbytes::catalogueEntry(start, "B") +
                      lvbytes::catalogueEntry(start + static_cast<int32_t>(b.size()), "A again") +
                      b + a;
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(dir.write("mixed.pck", bytes)), 0);
  std::unique_ptr<LevelMap> one(pack.loadLevel(1, nullptr));
  std::unique_ptr<LevelMap> two(pack.loadLevel(2, nullptr));
  std::unique_ptr<LevelMap> three(pack.loadLevel(3, nullptr));
  ASSERT_TRUE(one && two && three);
  EXPECT_EQ(cellText(one.get(), 1, 0, 0), "B");
  EXPECT_EQ(cellText(two.get(), 1, 0, 0), "M");
  EXPECT_EQ(mapText(three.get()), mapText(one.get()));
}

TEST_F(LevelIo, EmptyPackAttachesWithNoLevels) {
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(dir.write("none.pck", lvbytes::packHead("Nothing", 0))), 0);
  EXPECT_EQ(pack.levelCount, 0);
  EXPECT_TRUE(pack.levelNames.empty());
  EXPECT_TRUE(pack.levelOffsets.empty());
  for (int n = -1; n <= 2; n++) EXPECT_EQ(pack.loadLevel(n, nullptr), nullptr);
}

TEST_F(LevelIo, CountIsHighByteFirstAndOffsetsLowByteFirst) {
  std::string rec = recordWith(0x40);
  // A count below 256 would have a zero high byte. With 258 both bytes are set and differ, and a
  // reader with the order swapped would get 0x0201 = 513.
  const int n = 258;  // stored as 0x01 0x02
  // The result is 11411, or 0x2C93. Its low byte 0x93 must come first in the entry. All 258
  // entries share this one record.
  const int32_t at = 59 + 44 * n;
  std::string bytes = lvbytes::packHead("Many", n);
  for (int i = 0; i < n; i++) bytes += lvbytes::catalogueEntry(at, "L" + std::to_string(i + 1));
  bytes += rec;
  // These two checks are on the fixture itself: if packHead stored the count the other way round,
  // the manager's answer would prove nothing.
  ASSERT_EQ(static_cast<uint8_t>(bytes[49]), 0x01);
  ASSERT_EQ(static_cast<uint8_t>(bytes[50]), 0x02);
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(dir.write("many.pck", bytes)), 0);
  EXPECT_EQ(pack.levelCount, 258);
  EXPECT_EQ(pack.levelNames[257], "L258");
  EXPECT_EQ(pack.levelOffsets[257], at);
  EXPECT_EQ(static_cast<uint8_t>(bytes[59 + 44 * 257]), at & 0xFF);
  std::unique_ptr<LevelMap> last(pack.loadLevel(258, nullptr));
  EXPECT_TRUE(last);
}

TEST_F(LevelIo, TextFieldsHoldAtMost39Characters) {
  const std::string title39(39, 'T'), name39(39, 'n');
  // The title field covers offsets 9 to 48, so 40 characters fill it without a NUL. The reader
  // must stop at 39 and drop the last one; the name field of the entry below is treated alike.
  std::string bytes = lvbytes::packHead(title39 + "!", 1);  // no NUL in the title field
  ASSERT_EQ(bytes[48], '!');
  bytes += lvbytes::catalogueEntry(59 + 44, name39 + "?") + recordWith(0);
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(dir.write("long.pck", bytes)), 0);
  EXPECT_EQ(pack.packTitle, title39);
  EXPECT_EQ(pack.levelCount, 1);
  EXPECT_EQ(pack.levelNames[0], name39);
  // What follows a NUL in a field is never read.
  std::string junk = lvbytes::packHead("Short", 1);
  // The title starts at 9, and "Short" with its NUL takes six bytes, so the junk begins right
  // after the terminator.
  junk.replace(9 + 6, 10, "JUNKJUNKJU");
  junk += lvbytes::catalogueEntry(59 + 44, "Name") + recordWith(0);
  // The first entry starts at 59. Four bytes of offset and five for "Name" with its NUL put this
  // junk behind the terminator as well.
  junk.replace(59 + 4 + 5, 6, "XXXXXX");
  // Attaching while another pack is attached needs no detach first: the new title and names
  // replace the old ones.
  ASSERT_EQ(pack.attachToLevelPack(dir.write("junk.pck", junk)), 0);
  EXPECT_EQ(pack.packTitle, "Short");
  EXPECT_EQ(pack.levelNames[0], "Name");
}

TEST_F(LevelIo, DetachAndFailedAttachesLeaveNoLevels) {
  std::string good = dir.write("good.pck", lvbytes::pack("Good", {{"One", recordWith(0)}}));
  LevelManager pack;
  EXPECT_EQ(pack.levelCount, 0);
  ASSERT_EQ(pack.attachToLevelPack(good), 0);
  pack.detachFromLevelPack();
  EXPECT_FALSE(pack.attached);
  // levelCount tells the states apart: it is 0 in a new manager and after a failed attach, and -1
  // after a detach. Detaching twice leaves it at -1.
  EXPECT_EQ(pack.levelCount, -1);
  EXPECT_TRUE(pack.levelNames.empty());
  EXPECT_FALSE(pack.packStream.is_open());
  EXPECT_EQ(pack.loadLevel(1, nullptr), nullptr);
  pack.detachFromLevelPack();
  EXPECT_EQ(pack.levelCount, -1);

  ASSERT_EQ(pack.attachToLevelPack(good), 0);
  // A failed attach does not keep the former pack. The good one attached just before must be gone,
  // with its names and its levels.
  EXPECT_EQ(pack.attachToLevelPack(dir.path("missing.pck")), 1);
  EXPECT_FALSE(pack.attached);
  EXPECT_EQ(pack.levelCount, 0);
  EXPECT_TRUE(pack.levelNames.empty());
  EXPECT_EQ(pack.loadLevel(1, nullptr), nullptr);

  ASSERT_EQ(pack.attachToLevelPack(good), 0);
  // This file opens but holds a single level record, whose magic differs from that of a pack,
  // hence 2 and not 1.
  EXPECT_EQ(pack.attachToLevelPack(dir.write("level.lvl", recordWith(0))), 2);
  EXPECT_FALSE(pack.attached);
  EXPECT_FALSE(pack.packStream.is_open());
  EXPECT_EQ(pack.levelCount, 0);
  EXPECT_EQ(pack.loadLevel(1, nullptr), nullptr);

  // Attaching again after a failure works.
  ASSERT_EQ(pack.attachToLevelPack(good), 0);
  std::unique_ptr<LevelMap> one(pack.loadLevel(1, nullptr));
  EXPECT_TRUE(one);
}

TEST_F(LevelIo, ALoadThatRanIntoTheEndDoesNotSpoilLaterLoads) {
  // Level 1 is cut off at the end of the file, level 2 is whole.
  std::string whole = recordWith(0x40);
  std::string cut = recordWith(0x30);
  cut.pop_back();
  // The whole record lies at 191 and the cut one after it at 210, so that reading level 1 runs
  // into the end of the file. Level 3 points at 1 << 20 = 1048576, far behind the end.
  const int32_t at = 59 + 3 * 44;
  std::string bytes = lvbytes::packHead("Cut", 3) +
                      lvbytes::catalogueEntry(at + static_cast<int32_t>(whole.size()), "Cut") +
                      lvbytes::catalogueEntry(at, "Whole") +
                      lvbytes::catalogueEntry(1 << 20, "Beyond the end") + whole + cut;
  LevelManager pack;
  ASSERT_EQ(pack.attachToLevelPack(dir.write("cut.pck", bytes)), 0);
  // A C++ stream that has run into its end keeps its error flags and refuses further reads until
  // they are cleared. Each good load here follows a bad one, and the second round does the same
  // from the state the first has left.
  for (int round = 0; round < 2; round++) {
    LevelReadReport report;
    EXPECT_EQ(pack.loadLevel(1, nullptr, &report), nullptr);
    EXPECT_EQ(report.problem, LEVEL_SHORT_CODES);
    std::unique_ptr<LevelMap> two(pack.loadLevel(2, nullptr));
    EXPECT_TRUE(two) << round;
    EXPECT_EQ(pack.loadLevel(3, nullptr), nullptr);
    std::unique_ptr<LevelMap> again(pack.loadLevel(2, nullptr));
    EXPECT_TRUE(again) << round;
  }
}

TEST_F(LevelIo, AnOffsetBeforeTheFileOrAtOrBeyondItsEndPointsOutsideIt) {
  const std::string rec = recordWith(0);
  // The size is 59 + 220 + 19 = 298. The entry "End" points at 298, one past the last byte, which
  // already counts as outside, while "Ok" points at 279, where the record starts.
  const int32_t size = 59 + 5 * 44 + static_cast<int32_t>(rec.size());
  std::string bytes = lvbytes::packHead("Out", 5) + lvbytes::catalogueEntry(-5, "Neg") +
                      lvbytes::catalogueEntry(59 + 5 * 44, "Ok") + lvbytes::catalogueEntry(size, "End") +
                      lvbytes::catalogueEntry(1000000, "Million") + lvbytes::catalogueEntry(0x7fffffff, "Most") + rec;
  const std::string file = dir.write("out.pck", bytes);
  // The same bytes are attached once from a file and once from memory, so both sources must apply
  // the same bounds.
  LevelManager fromFile, fromData;
  ASSERT_EQ(fromFile.attachToLevelPack(file), 0);
  std::string why;
  ASSERT_EQ(fromData.attachToLevelPackData(bytes, &why), 0) << why;
  for (LevelManager *pack : {&fromFile, &fromData}) {
    // Offsets are signed: -5 must come back as -5 and not as a large positive number. Attaching
    // succeeds despite such entries, and they are refused only when their level is loaded.
    EXPECT_EQ(pack->levelOffsets[0], -5);
    for (int n : {1, 3, 4, 5}) {
      SCOPED_TRACE(n);
      LevelReadReport report;
      EXPECT_EQ(pack->loadLevel(n, nullptr, &report), nullptr);
      // Such an offset has a problem code of its own and must not show up as a bad magic or a
      // short record, which an attempt to read there would give.
      EXPECT_EQ(report.problem, LEVEL_BAD_OFFSET);
      EXPECT_EQ(levelProblemText(report), "the catalogue points outside the file");
    }
    std::unique_ptr<LevelMap> two(pack->loadLevel(2, nullptr));
    EXPECT_TRUE(two);
  }
}

TEST_F(LevelIo, APackInMemoryReadsLikeItsFile) {
  const std::string bytes = lvbytes::pack("Mem", {{"First", recordWith(0x40)}, {"Second", recordWith(0x30)}});
  LevelManager pack;
  std::string why;
  ASSERT_EQ(pack.attachToLevelPackData(bytes, &why), 0) << why;
  EXPECT_EQ(pack.packTitle, "Mem");
  EXPECT_EQ(pack.levelNames, (std::vector<std::string>{"First", "Second"}));
  // Declared after pack, the game is destroyed before it, so the manager it was given a pointer to
  // is still alive until then.
  Game game;
  game.loadLevel(&pack, 2);
  ASSERT_NE(game.levelMap, nullptr);
  EXPECT_EQ(mapText(game.levelMap), "0,0,0:#P 1,0,0:M");
  game.reloadLevel();
  ASSERT_NE(game.levelMap, nullptr);
  EXPECT_NE(game.player, nullptr);
  // Bad bytes are refused as a bad file is, and leave nothing attached;
  // a file attached afterwards no longer reads the bytes.
  EXPECT_EQ(pack.attachToLevelPackData(bytes.substr(0, 60), &why), 2);
  EXPECT_NE(why.find("truncated catalogue"), std::string::npos) << why;
  EXPECT_FALSE(pack.attached);
  EXPECT_EQ(pack.loadLevel(1, nullptr), nullptr);
  ASSERT_EQ(pack.attachToLevelPack(dir.write("one.pck", lvbytes::pack("File", {{"Only", recordWith(0x10)}}))), 0);
  EXPECT_EQ(pack.levelCount, 1);
  std::unique_ptr<LevelMap> only(pack.loadLevel(1, nullptr));
  ASSERT_TRUE(only);
  EXPECT_EQ(mapText(only.get()), "0,0,0:#P 1,0,0:#");
}

// There is no expected result per case, unlike in BadRecord: malformed packs all give 2, and the
// reason is told only as text.
struct BadPack {
  const char *what;
  std::string bytes;
};

static std::vector<BadPack> badPacks() {
  const std::string rec = recordWith(0);
  // Most cases are cut from this one valid pack, so each differs from a good file in a single
  // place.
  const std::string one = lvbytes::pack("Title", {{"One", rec}});
  std::vector<BadPack> v;
  v.push_back({"empty file", ""});
  v.push_back({"short magic", "MORVPAC"});
  // A level record begins with MORVFILE, which differs from the pack magic only in its second
  // half.
  v.push_back({"level file magic", rec});
  v.push_back({"magic only", "MORVPACK"});
  // The title field starts at 9, so 20 bytes end inside it, after "Title" and its NUL. The whole
  // field must be there, not just the text.
  v.push_back({"ends in the title", one.substr(0, 20)});
  v.push_back({"empty title", lvbytes::packHead("", 0)});
  // The count lies at 49 and 50. This and the next two cases end before it, between its two bytes,
  // and right after it where the catalogue header should begin.
  v.push_back({"no count", one.substr(0, 49)});
  v.push_back({"half a count", one.substr(0, 50)});
  v.push_back({"no catalogue header", one.substr(0, 51)});
  std::string noCat = one;
  noCat.replace(51, 8, "LEVELDOG");
  v.push_back({"wrong catalogue header", noCat});
  v.push_back({"catalogue header one byte late", one.substr(0, 51) + "\0LEVELCAT"});
  // One entry takes 44 bytes from 59 on. This case stops amid its name and the next one a single
  // byte short of its end.
  v.push_back({"ends inside the catalogue", one.substr(0, 59 + 20)});
  v.push_back({"ends inside the last entry", one.substr(0, 59 + 43)});
  // Three entries would need 59 + 132 = 191 bytes, but this file has 59 + 44 + 19 = 122, so the
  // count cannot be met.
  v.push_back({"count larger than the catalogue",
               lvbytes::packHead("T", 3) + lvbytes::catalogueEntry(59 + 44, "One") + rec});
  // An empty name is tried in the first entry and then in the last, so a check that looked at only
  // one end of the catalogue would fail one of the two.
  v.push_back({"first name empty", lvbytes::packHead("T", 2) + lvbytes::catalogueEntry(59, "") +
                                       lvbytes::catalogueEntry(59, "Two")});
  v.push_back({"last name empty", lvbytes::packHead("T", 2) + lvbytes::catalogueEntry(59, "One") +
                                      lvbytes::catalogueEntry(59, "")});
  return v;
}

TEST_F(LevelIo, MalformedPacksAreRejectedWith2) {
  std::string good = dir.write("good.pck", lvbytes::pack("Good", {{"One", recordWith(0)}}));
  int i = 0;
  for (const BadPack &b : badPacks()) {
    SCOPED_TRACE(b.what);
    LevelManager pack;
    // A good pack is attached before each bad one, so the checks below prove that the failure
    // removed it and not merely that a new manager is empty.
    ASSERT_EQ(pack.attachToLevelPack(good), 0);
    std::string why;
    // The running number gives each case its own file name, and why must come back filled whenever
    // the result is 2.
    EXPECT_EQ(pack.attachToLevelPack(dir.write("bad" + std::to_string(i++) + ".pck", b.bytes), &why), 2);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(pack.attached);
    EXPECT_FALSE(pack.packStream.is_open());
    EXPECT_EQ(pack.levelCount, 0);
    EXPECT_TRUE(pack.levelNames.empty());
    EXPECT_TRUE(pack.levelOffsets.empty());
    EXPECT_EQ(pack.loadLevel(1, nullptr), nullptr);
  }
}
