// The resource data files: the committed files are exactly what the
// generator makes, Allegro's own loader reads every object of the catalogue
// from them, and the pictures have the geometry that the renderer relies on.
#include <allegro.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jpeg/jpeg.h"
#include "objects/advobj.h"
#include "levelio/progress.h"
#include "objects/player.h"
#include "resources/catalogue.h"
#include "shell/prepare.h"
#include "sound/effects.h"
#include "support/world_fixture.h"

namespace {

// The seed's four, then our own two beside them.
const char* const kDataFiles[6] = {"maintiles.dat", "player.dat", "fonts.dat", "backs.dat", "marked.dat", "sounds.dat"};

std::string sourcePath(const std::string& rel) { return std::string(ISOBOX_SOURCE_DIR) + "/" + rel; }

std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> listDir(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

// A fresh directory that is removed with everything in it at the end.
struct TempDir {
  std::string path;
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/isobox-datafiles-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path = buf.data();
  }
  ~TempDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
};

struct RunResult {
  int status = -1;
  std::string output;
};

RunResult runGenerator(const std::string& args) {
  RunResult r;
  const std::string cmd = std::string("'") + ISOBOX_MKDATA + "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// ---- The generator ---------------------------------------------------------

TEST(DataGenerator, RegeneratesTheCommittedFilesByteForByte) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const RunResult r = runGenerator("--out '" + dir.path + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(listDir(dir.path), std::set<std::string>(std::begin(kDataFiles), std::end(kDataFiles)))
      << "the generator leaves nothing else behind";
  for (const char* name : kDataFiles) {
    const std::vector<unsigned char> made = readFile(dir.path + "/" + name);
    const std::vector<unsigned char> committed = readFile(sourcePath(std::string("data/") + name));
    ASSERT_FALSE(committed.empty()) << name;
    EXPECT_TRUE(made == committed) << name << " differs from the committed file: " << made.size() << " bytes against "
                                   << committed.size();
  }
}

TEST(DataGenerator, RunsTwiceToTheSameBytes) {
  TempDir a, b;
  ASSERT_EQ(runGenerator("--out '" + a.path + "'").status, 0);
  ASSERT_EQ(runGenerator("--out '" + b.path + "'").status, 0);
  for (const char* name : kDataFiles)
    EXPECT_TRUE(readFile(a.path + "/" + name) == readFile(b.path + "/" + name)) << name;
}

TEST(DataGenerator, TheSeedsFourDataFilesKeepTheirBytes) {
  // Our own art and sounds go into files of their own; these four stay as
  // the game has always had them (FNV-1a of each file and its size).
  const struct {
    const char* name;
    size_t size;
    uint64_t hash;
  } seed[] = {{"maintiles.dat", 34584, 0xb7ea098a3bf33ab7ULL},
              {"player.dat", 15534, 0x4d0ec7e71ff59c59ULL},
              {"fonts.dat", 19538, 0x2c644f50fff1ac59ULL},
              {"backs.dat", 27035, 0x8c406e4be6a33bd8ULL}};
  for (const auto& f : seed) {
    SCOPED_TRACE(f.name);
    const std::vector<unsigned char> bytes = readFile(sourcePath(std::string("data/") + f.name));
    EXPECT_EQ(bytes.size(), f.size);
    EXPECT_EQ(recordHash(std::string(bytes.begin(), bytes.end())), f.hash);
  }
}

// The generator's WAV files are the samples of sounds.dat, one file per
// effect and nothing else.
TEST(DataGenerator, WritesEachSoundAsAWavOfTheSamplesInTheDataFile) {
  TempDir dir;
  const RunResult r = runGenerator("--wav '" + dir.path + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::set<std::string> expected;
  for (const char* name : effectNames()) expected.insert(std::string(name) + ".wav");
  EXPECT_EQ(listDir(dir.path), expected);
  ensureAllegro();
  DATAFILE* sounds = load_datafile(sourcePath("data/sounds.dat").c_str());
  ASSERT_NE(sounds, nullptr);
  auto u16 = [](const std::vector<unsigned char>& b, size_t at) { return unsigned(b[at] | b[at + 1] << 8); };
  auto u32 = [&](const std::vector<unsigned char>& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; };
  for (const char* name : effectNames()) {
    SCOPED_TRACE(name);
    const std::vector<unsigned char> wav = readFile(dir.path + "/" + name + ".wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 4), wav.size() - 8);
    EXPECT_EQ(u16(wav, 20), 1u);      // PCM
    EXPECT_EQ(u16(wav, 22), 1u);      // mono
    EXPECT_EQ(u32(wav, 24), 22050u);  // a second
    EXPECT_EQ(u16(wav, 34), 16u);     // bits a sample point
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    ASSERT_EQ(u32(wav, 40), wav.size() - 44);
    DATAFILE* o = find_datafile_object(sounds, name);
    ASSERT_NE(o, nullptr);
    const SAMPLE* s = static_cast<const SAMPLE*>(o->dat);
    ASSERT_EQ(s->len * 2, wav.size() - 44);
    // The library keeps 16-bit points unsigned; the WAV has them signed.
    const uint16_t* points = static_cast<const uint16_t*>(s->data);
    size_t differ = 0;
    for (size_t i = 0; i < s->len; ++i) differ += uint16_t(u16(wav, 44 + 2 * i) ^ 0x8000) != points[i];
    EXPECT_EQ(differ, 0u);
  }
  unload_datafile(sounds);
}

TEST(DataGenerator, MissingOrBadFontIsReportedAndNothingIsWritten) {
  TempDir dir;
  // A file from an earlier run must survive a failed run untouched.
  {
    std::ofstream(dir.path + "/fonts.dat") << "earlier";
  }
  const std::string notAFont = dir.path + "/not-a-font.otf";
  {
    std::ofstream(notAFont) << "this is no font";
  }
  for (const std::string& font : {dir.path + "/no/such/font.otf", notAFont, dir.path}) {
    SCOPED_TRACE(font);
    const RunResult r = runGenerator("--font '" + font + "' --out '" + dir.path + "'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(font), std::string::npos) << "the message names the font: " << r.output;
    EXPECT_EQ(listDir(dir.path), (std::set<std::string>{"fonts.dat", "not-a-font.otf"}));
    const std::vector<unsigned char> kept = readFile(dir.path + "/fonts.dat");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier");
  }
}

TEST(DataGenerator, UnwritableOutputLeavesNoHalfWrittenFile) {
  {
    TempDir dir;
    const std::string missing = dir.path + "/not-there";
    const RunResult r = runGenerator("--out '" + missing + "'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(missing), std::string::npos) << r.output;
    EXPECT_TRUE(listDir(dir.path).empty());
  }
  {
    // fonts.dat cannot be replaced: a directory with something in it is in
    // the way. Every data file that is there afterwards is complete, and no
    // temporary file remains.
    TempDir dir;
    ASSERT_EQ(mkdir((dir.path + "/fonts.dat").c_str(), 0755), 0);
    {
      std::ofstream(dir.path + "/fonts.dat/keep") << "x";
    }
    const RunResult r = runGenerator("--out '" + dir.path + "'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("fonts.dat"), std::string::npos) << r.output;
    for (const std::string& n : listDir(dir.path)) {
      SCOPED_TRACE(n);
      EXPECT_EQ(n.find(".tmp"), std::string::npos) << "temporary file left behind";
      if (n == "fonts.dat") continue;
      EXPECT_TRUE(readFile(dir.path + "/" + n) == readFile(sourcePath("data/" + n)));
    }
  }
}

TEST(DataGenerator, UnknownArgumentsAreRefused) {
  const RunResult r = runGenerator("--frobnicate");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("--frobnicate"), std::string::npos) << r.output;
}

// ---- The committed files, as the game loads them ----------------------------

class DataFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureAllegro(); }

  struct Loaded {
    DATAFILE* df = nullptr;
    explicit Loaded(const std::string& name) { df = load_datafile(sourcePath("data/" + name).c_str()); }
    ~Loaded() {
      if (df) unload_datafile(df);
    }
    // name -> type of every object, in file order.
    std::map<std::string, int> objects() const {
      std::map<std::string, int> m;
      for (DATAFILE* o = df; o && o->type != DAT_END; ++o) m[get_datafile_property(o, DAT_NAME)] = o->type;
      return m;
    }
    BITMAP* bitmap(const char* name) const {
      DATAFILE* o = find_datafile_object(df, name);
      return o && o->type == DAT_BITMAP ? static_cast<BITMAP*>(o->dat) : nullptr;
    }
  };
};

bool masked(BITMAP* b, int x, int y) { return getpixel(b, x, y) == bitmap_mask_color(b); }

// Pixel centres inside a convex polygon (pixel-edge coordinates, either
// winding).
bool insidePolygon(const std::vector<std::pair<double, double>>& poly, double px, double py) {
  int pos = 0, neg = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % poly.size()];
    const double e = (b.first - a.first) * (py - a.second) - (b.second - a.second) * (px - a.first);
    if (e > 0) ++pos;
    if (e < 0) ++neg;
  }
  return pos == 0 || neg == 0;
}

// The outline of a full block and of a flat ground tile in their images:
// 32 pixels wide, ground face 16 deep, a block 20 tall.
const std::vector<std::pair<double, double>> kBlock = {{0, 8}, {16, 0}, {32, 8}, {32, 28}, {16, 36}, {0, 28}};
const std::vector<std::pair<double, double>> kGround = {{0, 8}, {16, 0}, {32, 8}, {16, 16}};

TEST_F(DataFiles, EachFileHoldsExactlyTheCatalogue) {
  const int bmp = DAT_BITMAP;
  const std::map<std::string, std::map<std::string, int>> expected = {
      {"maintiles.dat",
       {{"floor", bmp}, {"wall_0", bmp}, {"wall_1", bmp}, {"wall_2", bmp}, {"box", bmp}, {"mark", bmp},
        {"stairs_0", bmp}, {"stairs_1", bmp}, {"stairs_2", bmp}, {"stairs_3", bmp}, {"edit", bmp}}},
      {"player.dat", {{"stand_north", bmp}, {"stand_east", bmp}, {"stand_south", bmp}, {"stand_west", bmp}}},
      {"fonts.dat",
       {{"futura", DAT_FONT}, {"mouse_sprite", bmp}, {"button_exit", bmp}, {"button_exit_hl", bmp},
        {"button_reset", bmp}, {"button_reset_hl", bmp}, {"button_camaclock", bmp}, {"button_camaclock_hl", bmp},
        {"button_camclock", bmp}, {"button_camclock_hl", bmp}}},
      {"backs.dat", {{"gameback", DAT_DATA}}},
      {"marked.dat", {{"box_on_mark", bmp}}},
      {"sounds.dat", [] {
         std::map<std::string, int> samples;
         for (const char* name : effectNames()) samples[name] = DAT_SAMPLE;
         return samples;
       }()},
  };
  for (const auto& [file, objects] : expected) {
    SCOPED_TRACE(file);
    Loaded l(file);
    ASSERT_NE(l.df, nullptr);
    EXPECT_EQ(l.objects(), objects);
    for (const auto& [name, type] : objects) {
      DATAFILE* o = find_datafile_object(l.df, name.c_str());
      ASSERT_NE(o, nullptr) << name;
      EXPECT_EQ(o->type, type) << name;
      if (type == DAT_BITMAP) {
        EXPECT_EQ(bitmap_color_depth(static_cast<BITMAP*>(o->dat)), 32) << name;
      }
    }
  }
}

TEST_F(DataFiles, ImageSizes) {
  Loaded tiles("maintiles.dat"), player("player.dat"), fonts("fonts.dat"), marked("marked.dat");
  struct Size {
    const Loaded* file;
    const char* name;
    int w, h;
  };
  const Size sizes[] = {
      {&tiles, "floor", 32, 16},    {&tiles, "mark", 32, 16},     {&tiles, "wall_0", 32, 36},
      {&tiles, "wall_1", 32, 36},   {&tiles, "wall_2", 32, 36},   {&tiles, "box", 32, 36},
      {&tiles, "stairs_0", 32, 36}, {&tiles, "stairs_1", 32, 36}, {&tiles, "stairs_2", 32, 36},
      {&tiles, "stairs_3", 32, 36}, {&tiles, "edit", 32, 36},     {&marked, "box_on_mark", 32, 36},
      {&player, "stand_north", 32, 40},
      {&player, "stand_east", 32, 40}, {&player, "stand_south", 32, 40}, {&player, "stand_west", 32, 40},
      // Buttons as large as their hit rectangles on the play screen.
      {&fonts, "button_exit", 25, 21},      {&fonts, "button_exit_hl", 25, 21},
      {&fonts, "button_reset", 34, 23},     {&fonts, "button_reset_hl", 34, 23},
      {&fonts, "button_camaclock", 22, 26}, {&fonts, "button_camaclock_hl", 22, 26},
      {&fonts, "button_camclock", 24, 24},  {&fonts, "button_camclock_hl", 24, 24},
      {&fonts, "mouse_sprite", 12, 19},
  };
  for (const Size& s : sizes) {
    BITMAP* b = s.file->bitmap(s.name);
    ASSERT_NE(b, nullptr) << s.name;
    EXPECT_EQ(b->w, s.w) << s.name;
    EXPECT_EQ(b->h, s.h) << s.name;
  }
}

TEST_F(DataFiles, BlocksAndGroundTilesFillExactlyTheirCellShape) {
  Loaded tiles("maintiles.dat");
  struct Case {
    const char* name;
    const std::vector<std::pair<double, double>>* shape;
    bool filled;  // every pixel of the shape is drawn (not only: nothing outside it)
  };
  const Case cases[] = {{"wall_0", &kBlock, true}, {"wall_1", &kBlock, true}, {"wall_2", &kBlock, true},
                        {"floor", &kGround, true},  {"box", &kBlock, false},   {"mark", &kGround, false},
                        {"stairs_0", &kBlock, false}, {"stairs_1", &kBlock, false}, {"stairs_2", &kBlock, false},
                        {"stairs_3", &kBlock, false}, {"edit", &kBlock, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BITMAP* b = tiles.bitmap(c.name);
    ASSERT_NE(b, nullptr);
    int outside = 0, holes = 0, drawn = 0;
    for (int y = 0; y < b->h; ++y)
      for (int x = 0; x < b->w; ++x) {
        const bool in = insidePolygon(*c.shape, x + 0.5, y + 0.5);
        if (!masked(b, x, y)) ++drawn;
        if (!in && !masked(b, x, y)) ++outside;
        if (in && masked(b, x, y)) ++holes;
      }
    EXPECT_EQ(outside, 0) << "pixels drawn outside the cell's shape";
    if (c.filled) {
      EXPECT_EQ(holes, 0) << "transparent pixels inside the shape";
    }
    EXPECT_GT(drawn, 100);
  }
}

TEST_F(DataFiles, SolidTilesReachTheBottomRowAtTheFrontCorner) {
  // The renderer puts an image's bottom row on the front corner of the cell's
  // ground face: solid tiles must touch it there, and only there.
  Loaded tiles("maintiles.dat");
  for (const char* name : {"floor", "wall_0", "wall_1", "wall_2", "stairs_0", "stairs_1", "stairs_2", "stairs_3"}) {
    SCOPED_TRACE(name);
    BITMAP* b = tiles.bitmap(name);
    ASSERT_NE(b, nullptr);
    const int y = b->h - 1;
    for (int x = 0; x < b->w; ++x) EXPECT_EQ(masked(b, x, y), x != 15 && x != 16) << "x " << x;
  }
}

TEST_F(DataFiles, BlocksTileWithoutGapsOrOverlapsAtTheProjectionSteps) {
  // Draw a 4 x 4 layer with a second 4 x 4 layer on it the way the renderer
  // places cells under camera 0, on a background of a colour the art never
  // uses, and compare with the outline of the whole pile.
  Loaded tiles("maintiles.dat");
  for (const char* name : {"wall_0", "wall_1", "wall_2"}) {
    SCOPED_TRACE(name);
    BITMAP* wall = tiles.bitmap(name);
    ASSERT_NE(wall, nullptr);
    BITMAP* target = create_bitmap(200, 160);
    const int none = makecol(1, 2, 3);
    clear_to_color(target, none);
    const int ox = 40, oy = 110, n = 4;
    for (int z = 0; z < 2; ++z)
      for (int d = n - 1; d >= -(n - 1); --d)  // back to front, as the renderer walks
        for (int x = d, y = 0; x < n && y < n; ++x, ++y) {
          if (x < 0) continue;
          const int sx = ox + 16 * (x + y), sy = oy + 8 * (y - x) - 20 * z;
          draw_sprite(target, wall, sx, sy - (wall->h - 1));
        }
    // The pile's outline from the corners of its corner cells.
    auto corner = [&](int x, int y, int z, double cx, double cy) {
      const int sx = ox + 16 * (x + y), sy = oy + 8 * (y - x) - 20 * z - 35;
      return std::pair<double, double>(sx + cx, sy + cy);
    };
    const std::vector<std::pair<double, double>> pile = {
        corner(0, 0, 1, 0, 8), corner(n - 1, 0, 1, 16, 0),  corner(n - 1, n - 1, 1, 32, 8),
        corner(n - 1, n - 1, 0, 32, 28), corner(0, n - 1, 0, 16, 36), corner(0, 0, 0, 0, 28)};
    int holes = 0, stray = 0;
    for (int y = 0; y < target->h; ++y)
      for (int x = 0; x < target->w; ++x) {
        const bool in = insidePolygon(pile, x + 0.5, y + 0.5);
        const bool drawn = getpixel(target, x, y) != none;
        if (in && !drawn) ++holes;
        if (!in && drawn) ++stray;
      }
    EXPECT_EQ(holes, 0);
    EXPECT_EQ(stray, 0);
    destroy_bitmap(target);
  }
}

int luminance(int c) { return (getr32(c) * 299 + getg32(c) * 587 + getb32(c) * 114) / 1000; }

TEST_F(DataFiles, WallTopsHaveAnEdgeAndTheThreeWallsLookDifferent) {
  Loaded tiles("maintiles.dat");
  std::vector<std::array<int, 3>> means;
  for (const char* name : {"wall_0", "wall_1", "wall_2"}) {
    SCOPED_TRACE(name);
    BITMAP* b = tiles.bitmap(name);
    ASSERT_NE(b, nullptr);
    // The top face: the upper diamond. Its border pixels against another
    // face or the outside are darker than its inside.
    long rim = 0, rimN = 0, inner = 0, innerN = 0;
    std::array<long, 3> sum = {0, 0, 0};
    const std::vector<std::pair<double, double>> top = {{0, 8}, {16, 0}, {32, 8}, {16, 16}};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        if (!insidePolygon(top, x + 0.5, y + 0.5)) continue;
        bool border = false;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
          border = border || !insidePolygon(top, x + dx + 0.5, y + dy + 0.5);
        const int c = getpixel(b, x, y);
        (border ? rim : inner) += luminance(c);
        (border ? rimN : innerN) += 1;
        sum[0] += getr32(c);
        sum[1] += getg32(c);
        sum[2] += getb32(c);
      }
    ASSERT_GT(rimN, 0);
    ASSERT_GT(innerN, 0);
    EXPECT_LT(rim / rimN + 12, inner / innerN) << "the edge of the top face does not show";
    means.push_back({int(sum[0] / (rimN + innerN)), int(sum[1] / (rimN + innerN)), int(sum[2] / (rimN + innerN))});
  }
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      const int d = std::abs(means[i][0] - means[j][0]) + std::abs(means[i][1] - means[j][1]) +
                    std::abs(means[i][2] - means[j][2]);
      EXPECT_GT(d, 90) << "wall_" << i << " and wall_" << j << " have similar tops";
    }
}

// First drawn row of a column, or the image height when the column is empty.
int silhouetteTop(BITMAP* b, int x) {
  for (int y = 0; y < b->h; ++y)
    if (!masked(b, x, y)) return y;
  return b->h;
}

TEST_F(DataFiles, StairsRiseTowardsTheirScreenDirection) {
  // stairs_k rises towards the screen direction that direction k has under
  // camera 0: 0 up-left, 1 up-right, 2 down-right, 3 down-left. Seen from
  // above, a cell's left, back and right corners lie over columns 1, 16 and
  // 30; a corner is high when the silhouette there reaches the top of a
  // full block, low when it stays at least ten rows lower.
  Loaded tiles("maintiles.dat");
  BITMAP* block = tiles.bitmap("wall_1");
  ASSERT_NE(block, nullptr);
  const int cols[3] = {1, 16, 30};
  const bool high[4][3] = {{true, true, false}, {false, true, true}, {false, false, true}, {true, false, false}};
  for (int k = 0; k < 4; ++k) {
    const std::string name = "stairs_" + std::to_string(k);
    SCOPED_TRACE(name);
    BITMAP* b = tiles.bitmap(name.c_str());
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 3; ++i) {
      const int top = silhouetteTop(b, cols[i]), full = silhouetteTop(block, cols[i]);
      if (high[k][i]) {
        EXPECT_LE(top, full + 1) << "column " << cols[i] << " should be high";
      } else {
        EXPECT_GE(top, full + 10) << "column " << cols[i] << " should be low";
      }
    }
  }
}

TEST_F(DataFiles, PlayerStandsOnTheCellCentreAndFacesItsWay) {
  Loaded player("player.dat");
  const char* names[4] = {"stand_north", "stand_east", "stand_south", "stand_west"};
  double centroidX[4];
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(names[d]);
    BITMAP* b = player.bitmap(names[d]);
    ASSERT_NE(b, nullptr);
    int lowest = -1, highest = b->h, count = 0;
    double sumX = 0;
    for (int y = 0; y < b->h; ++y)
      for (int x = 0; x < b->w; ++x)
        if (!masked(b, x, y)) {
          lowest = std::max(lowest, y);
          highest = std::min(highest, y);
          sumX += x + 0.5;
          ++count;
        }
    ASSERT_GT(count, 80);
    // The bottom row is the front corner of the cell's ground face; the
    // centre of that face is 8 rows up, and the feet stand there.
    EXPECT_GE(lowest, b->h - 1 - 10);
    EXPECT_LE(lowest, b->h - 1 - 5);
    // About as tall as a block, and inside the image.
    EXPECT_GE(lowest - highest, 20);
    EXPECT_GE(highest, 1);
    centroidX[d] = sumX / count;
    EXPECT_NEAR(centroidX[d], 16.0, 3.0);
  }
  // Facing left on the screen (north is up-left, west down-left) puts more of
  // the figure (arms, visor, shoes) to the left than facing right.
  EXPECT_LT(centroidX[0] + 0.5, centroidX[1]);
  EXPECT_LT(centroidX[3] + 0.5, centroidX[2]);
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      BITMAP* a = player.bitmap(names[i]);
      BITMAP* b = player.bitmap(names[j]);
      int differ = 0;
      for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) differ += getpixel(a, x, y) != getpixel(b, x, y);
      EXPECT_GT(differ, 40) << names[i] << " and " << names[j] << " look alike";
    }
}

TEST_F(DataFiles, StairsAndFigureShowTheirFacingUnderEveryCamera) {
  // The screen direction of each world direction under each camera: 0
  // up-left, 1 up-right, 2 down-right, 3 down-left. stairs_k rises towards
  // screen direction k and stand_* sprite k faces it (checked above); here
  // the game's own classes pick the images.
  const int screenDir[4][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 3, 0, 1}, {1, 2, 3, 0}};  // [camera][direction]
  Loaded tiles("maintiles.dat"), player("player.dat");
  const char* stairNames[4] = {"stairs_0", "stairs_1", "stairs_2", "stairs_3"};
  const char* playerNames[4] = {"stand_north", "stand_east", "stand_south", "stand_west"};
  for (int k = 0; k < 4; ++k) {
    tile[tile_Stairs[k]] = tiles.bitmap(stairNames[k]);
    player_sprite[k] = player.bitmap(playerNames[k]);
    ASSERT_NE(tile[tile_Stairs[k]], nullptr);
    ASSERT_NE(player_sprite[k], nullptr);
  }
  for (int f = 0; f < 4; ++f) {
    Stairs stairs(static_cast<direction>(f));
    Player bob(nullptr);
    bob.turn(static_cast<direction>(f));
    for (int c = 0; c < 4; ++c) {
      SCOPED_TRACE("facing " + std::to_string(f) + ", camera " + std::to_string(c));
      EXPECT_EQ(stairs.images[c], tiles.bitmap(stairNames[screenDir[c][f]]));
      EXPECT_EQ(bob.images[c], player.bitmap(playerNames[screenDir[c][f]]));
    }
  }
  for (BITMAP*& b : tile) b = nullptr;
  for (BITMAP*& b : player_sprite) b = nullptr;
}

TEST_F(DataFiles, FontFitsTheMenuAndDrawsInTheColourItIsGiven) {
  Loaded fonts("fonts.dat");
  DATAFILE* o = find_datafile_object(fonts.df, "futura");
  ASSERT_NE(o, nullptr);
  FONT* f = static_cast<FONT*>(o->dat);
  // The menu draws a 26 pixel bar behind an entry and spaces entries 32
  // pixels apart; text with its outline and shadow takes text_height + 3
  // rows, from one above the text to two below it.
  const int th = text_height(f);
  EXPECT_GE(th, 14);
  EXPECT_LE(th + 3, 26);
  EXPECT_LT(th + 3, 32);
  // The whole outlined line lies on the bar the menu centres on it.
  const int y = 100, barTop = y + th / 2 - 26 / 2, barBottom = y + th / 2 + 26 / 2;
  EXPECT_GE(y - 1, barTop);
  EXPECT_LE(y + th + 1, barBottom);
  EXPECT_TRUE(is_mono_font(f));
  EXPECT_LT(text_length(f, "SELECT A LEVEL"), 260);

  BITMAP* b = create_bitmap(40, 40);
  const int red = makecol(255, 0, 0), bg = makecol(0, 0, 0);
  for (int c = 33; c <= 126; ++c) {
    clear_to_color(b, bg);
    const char s[2] = {char(c), 0};
    textout_ex(b, f, s, 4, 4, red, -1);
    int ink = 0, other = 0;
    for (int yy = 0; yy < b->h; ++yy)
      for (int xx = 0; xx < b->w; ++xx) {
        const int p = getpixel(b, xx, yy);
        ink += p == red;
        other += p != red && p != bg;
      }
    EXPECT_GT(ink, 0) << "character " << c << " draws nothing";
    EXPECT_EQ(other, 0) << "character " << c << " ignores the text colour";
  }
  destroy_bitmap(b);
}

TEST_F(DataFiles, ButtonsAndPointer) {
  Loaded fonts("fonts.dat");
  for (const char* name : {"button_exit", "button_reset", "button_camaclock", "button_camclock"}) {
    SCOPED_TRACE(name);
    BITMAP* normal = fonts.bitmap(name);
    BITMAP* lit = fonts.bitmap((std::string(name) + "_hl").c_str());
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(lit, nullptr);
    int differ = 0, drawn = 0;
    for (int y = 0; y < normal->h; ++y)
      for (int x = 0; x < normal->w; ++x) {
        differ += getpixel(normal, x, y) != getpixel(lit, x, y);
        drawn += !masked(normal, x, y);
      }
    EXPECT_GT(differ, normal->w * normal->h / 4) << "the highlight hardly shows";
    EXPECT_GT(drawn, normal->w * normal->h * 9 / 10);
    EXPECT_FALSE(masked(normal, normal->w / 2, normal->h / 2));
  }
  // The pointer's tip is its top left pixel, where the library's focus is.
  BITMAP* mouse = fonts.bitmap("mouse_sprite");
  ASSERT_NE(mouse, nullptr);
  EXPECT_FALSE(masked(mouse, 0, 0));
  EXPECT_TRUE(masked(mouse, mouse->w - 1, 0));
  EXPECT_TRUE(masked(mouse, 0, mouse->h - 1));
}

TEST_F(DataFiles, BackgroundIsABaselineJfifPictureThatOurDecoderReads) {
  Loaded backs("backs.dat");
  DATAFILE* o = find_datafile_object(backs.df, "gameback");
  ASSERT_NE(o, nullptr);
  const unsigned char* d = static_cast<const unsigned char*>(o->dat);
  ASSERT_GT(o->size, 1000);
  EXPECT_EQ(d[0], 0xFF);
  EXPECT_EQ(d[1], 0xD8);
  EXPECT_EQ(d[2], 0xFF);
  EXPECT_EQ(d[3], 0xE0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d) + 6, 5), std::string("JFIF\0", 5));
  EXPECT_EQ(d[o->size - 2], 0xFF);
  EXPECT_EQ(d[o->size - 1], 0xD9);
  bool baseline = false, progressive = false;
  for (long i = 2; i + 1 < o->size && d[i] == 0xFF && d[i + 1] != 0xDA; i += 2 + (d[i + 2] << 8 | d[i + 3])) {
    baseline = baseline || d[i + 1] == 0xC0;
    progressive = progressive || d[i + 1] == 0xC2;
  }
  EXPECT_TRUE(baseline);
  EXPECT_FALSE(progressive);

  BITMAP* bg = load_memory_jpg(o->dat, o->size, nullptr);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->w, 640);
  EXPECT_EQ(bg->h, 480);
  // The play area is dark and calm behind the tiles: no pixel jumps far from
  // the average brightness.
  long sum = 0, n = 0;
  int lo = 255, hi = 0;
  for (int y = 0; y < 410; y += 3)
    for (int x = 0; x < 640; x += 3) {
      const int l = luminance(getpixel(bg, x, y));
      sum += l;
      ++n;
      lo = std::min(lo, l);
      hi = std::max(hi, l);
    }
  EXPECT_LT(sum / n, 90);
  EXPECT_LT(hi - lo, 60);
  // The status texts are yellow with a black outline: their places in the
  // panel are dark.
  for (auto [x, y] : {std::pair{263, 440}, {356, 440}, {517, 440}}) EXPECT_LT(luminance(getpixel(bg, x, y)), 70);
  destroy_bitmap(bg);
}

TEST_F(DataFiles, ABoxOnAMarkCoversExactlyTheBoxsPixelsInTheMarksColours) {
  // Drawn in the box's place, the look must cover the same pixels (no
  // outline of the plain box left around it, nothing over its neighbours),
  // and differ from the box at a glance: most of it changes, to the mark's
  // yellow and red.
  Loaded tiles("maintiles.dat"), marked("marked.dat");
  BITMAP* box = tiles.bitmap("box");
  BITMAP* mark = tiles.bitmap("mark");
  BITMAP* onMark = marked.bitmap("box_on_mark");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(mark, nullptr);
  ASSERT_NE(onMark, nullptr);
  ASSERT_EQ(onMark->w, box->w);
  ASSERT_EQ(onMark->h, box->h);
  // The mark's two colours by their hue, which shading keeps: its plate
  // (the most common colour) and its centre.
  auto hue = [](int c, double* saturation) {
    const int r = getr32(c), g = getg32(c), b = getb32(c), hi = std::max({r, g, b}), lo = std::min({r, g, b});
    *saturation = hi ? double(hi - lo) / hi : 0;
    if (hi == lo) return 0.0;
    double h = hi == r ? 60.0 * (g - b) / (hi - lo) : hi == g ? 120 + 60.0 * (b - r) / (hi - lo) : 240 + 60.0 * (r - g) / (hi - lo);
    return h < 0 ? h + 360 : h;
  };
  std::map<int, int> counts;
  for (int y = 0; y < mark->h; ++y)
    for (int x = 0; x < mark->w; ++x)
      if (!masked(mark, x, y)) ++counts[getpixel(mark, x, y)];
  const int plate = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  double sat = 0;
  const double markHues[2] = {hue(plate, &sat), hue(getpixel(mark, mark->w / 2, mark->h / 2), &sat)};
  auto nearMark = [&](int c) {
    double saturation = 0;
    const double h = hue(c, &saturation);
    for (double m : markHues) {
      const double d = std::fabs(h - m);
      if (saturation > 0.5 && std::min(d, 360 - d) < 9) return true;
    }
    return false;
  };
  int shapeDiffers = 0, drawn = 0, changed = 0, markLike = 0, boxMarkLike = 0;
  for (int y = 0; y < box->h; ++y)
    for (int x = 0; x < box->w; ++x) {
      shapeDiffers += masked(box, x, y) != masked(onMark, x, y);
      if (masked(onMark, x, y)) continue;
      ++drawn;
      const int a = getpixel(box, x, y), b = getpixel(onMark, x, y);
      changed += std::abs(getr32(a) - getr32(b)) + std::abs(getg32(a) - getg32(b)) + std::abs(getb32(a) - getb32(b)) > 60;
      markLike += nearMark(b);
      boxMarkLike += nearMark(a);
    }
  EXPECT_EQ(shapeDiffers, 0);
  EXPECT_GT(changed, drawn * 3 / 4);
  EXPECT_GT(markLike, drawn * 3 / 4);
  EXPECT_LT(boxMarkLike, drawn / 4) << "the plain box already looks like a mark";
}

TEST_F(DataFiles, SoundsAreShortDistinctAndNeverClip) {
  Loaded sounds("sounds.dat");
  ASSERT_NE(sounds.df, nullptr);
  std::vector<const SAMPLE*> all;
  for (const char* name : effectNames()) {
    SCOPED_TRACE(name);
    DATAFILE* o = find_datafile_object(sounds.df, name);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->type, DAT_SAMPLE);
    const SAMPLE* s = static_cast<const SAMPLE*>(o->dat);
    EXPECT_EQ(s->bits, 16);
    EXPECT_FALSE(s->stereo);
    EXPECT_EQ(s->freq, 22050);
    const double seconds = double(s->len) / s->freq;
    // Each key's sound is over before the next key of a quick player; only
    // the completed level rings on.
    EXPECT_LE(seconds, std::string(name) == "complete" ? 1.5 : 0.5);
    EXPECT_GE(seconds, 0.03);
    const uint16_t* p = static_cast<const uint16_t*>(s->data);
    int peak = 0;
    for (size_t i = 0; i < s->len; ++i) peak = std::max(peak, std::abs(int(p[i]) - 0x8000));
    EXPECT_LT(peak, 32000) << "at the edge of clipping";
    EXPECT_GT(peak, 6000) << "hardly audible";
    // Starts and ends near silence, so that it does not click.
    EXPECT_LT(std::abs(int(p[0]) - 0x8000), 600);
    EXPECT_LT(std::abs(int(p[s->len - 1]) - 0x8000), 600);
    all.push_back(s);
  }
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      EXPECT_FALSE(all[i]->len == all[j]->len &&
                   std::equal(static_cast<const uint16_t*>(all[i]->data),
                              static_cast<const uint16_t*>(all[i]->data) + all[i]->len,
                              static_cast<const uint16_t*>(all[j]->data)))
          << effectNames()[i] << " and " << effectNames()[j] << " are the same sound";
}

}  // namespace
