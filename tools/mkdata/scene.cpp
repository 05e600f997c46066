// The sample scene: a small level drawn by the game's own renderer, with the
// data files loaded the way the game loads them.
#include <allegro.h>

#include <memory>

#include "jpeg/jpeg.h"
#include "objects/advobj.h"
#include "objects/player.h"
#include "play/game.h"
#include "preview.h"
#include "resources/catalogue.h"
#include "shell/datacheck.h"
#include "widgets/button.h"
#include "widgets/helpers.h"
#include "world/level.h"

namespace mkdata {

Image fromBitmap(BITMAP* bmp, bool keepMask) {
  Image img(bmp->w, bmp->h);
  // getpixel returns a raw value in the bitmap's own colour format, so the depth is read once here
  // and handed to the getr/getg/getb_depth calls. The mask colour also depends on the depth.
  const int depth = bitmap_color_depth(bmp), mask = bitmap_mask_color(bmp);
  for (int y = 0; y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x) {
      const int c = getpixel(bmp, x, y);
      // A skipped pixel keeps what the Image constructor put there.
      if (keepMask && c == mask) continue;
      img.set(x, y, Rgb{getr_depth(depth, c), getg_depth(depth, c), getb_depth(depth, c)});
    }
  return img;
}

// Also cleans up after a load that stopped halfway, since members still null are skipped. The
// globals are cleared whatever they point to, so two Loaded objects must not be in use at once:
// the end of one would blank the catalogue for the other.
Loaded::~Loaded() {
    if (background) destroy_bitmap(background);
    if (tiles) unload_datafile(tiles);
    if (player) unload_datafile(player);
    if (fonts) unload_datafile(fonts);
    if (marked) unload_datafile(marked);
    boxOnMarkTile = nullptr;
    for (BITMAP*& b : tile) b = nullptr;
    for (BITMAP*& b : player_sprite) b = nullptr;
    for (BITMAP*& b : buttonSprite) b = nullptr;
    futuraFont = nullptr;
}

namespace {

// On success `out` borrows the object's data, which stays owned by the datafile; on failure `out`
// is left as it was and `error` names file and object.
bool object(DATAFILE* df, const std::string& file, const std::string& name, void*& out, std::string& error) {
  DATAFILE* o = find_datafile_object(df, name.c_str());
  if (!o) {
    error = file + " holds no object \"" + name + "\"";
    return false;
  }
  out = o->dat;
  return true;
}

}  // namespace

bool loadResources(const std::string& dir, Loaded& r, std::string& error) {
  const std::string tf = dir + "/maintiles.dat", pf = dir + "/player.dat", ff = dir + "/fonts.dat",
                    bf = dir + "/backs.dat", mf = dir + "/marked.dat";
  DATAFILE* backs = nullptr;
  // `backs` is the one file not held by `r`, and it stands last: if an earlier file fails it has
  // not been loaded yet, so the early return leaks nothing. What is already in `r` is freed by its
  // destructor.
  const std::pair<DATAFILE**, std::string> files[5] = {
      {&r.tiles, tf}, {&r.player, pf}, {&r.fonts, ff}, {&r.marked, mf}, {&backs, bf}};
  for (const auto& [df, name] : files) {
    std::string fault;
    *df = loadCheckedDatafile(name.c_str(), fault);
    if (!*df) {
      error = name + ": " + fault;
      return false;
    }
  }
  // The position of a name is its index in the global `tile` array, so "box" fills tile[4]; the
  // order must follow the catalogue's.
  const char* tileNames[11] = {"floor", "wall_0", "wall_1", "wall_2", "box", "mark",
                               "stairs_0", "stairs_1", "stairs_2", "stairs_3", "edit"};
  const char* playerNames[4] = {"stand_north", "stand_east", "stand_south", "stand_west"};
  const char* buttonNames[4] = {"button_exit", "button_reset", "button_camaclock", "button_camclock"};
  bool ok = true;
  // `ok` latches: after the first missing object the later calls do nothing, so `error` keeps
  // naming that first one.
  auto bitmap = [&](DATAFILE* df, const std::string& file, const std::string& name, BITMAP*& slot) {
    void* p = nullptr;
    if (ok && (ok = object(df, file, name, p, error))) slot = static_cast<BITMAP*>(p);
  };
  for (int i = 0; i < 11; ++i) bitmap(r.tiles, tf, tileNames[i], tile[i]);
  for (int i = 0; i < 4; ++i) bitmap(r.player, pf, playerNames[i], player_sprite[i]);
  bitmap(r.marked, mf, "box_on_mark", boxOnMarkTile);
  for (int i = 0; i < 4; ++i) {
    // Plain images take the even slots and highlighted ones the odd: button_camaclock, i = 2,
    // fills slots 4 and 5.
    bitmap(r.fonts, ff, buttonNames[i], buttonSprite[2 * i]);
    bitmap(r.fonts, ff, std::string(buttonNames[i]) + "_hl", buttonSprite[2 * i + 1]);
  }
  void* fontData = nullptr;
  if (ok && (ok = object(r.fonts, ff, "futura", fontData, error))) futuraFont = static_cast<FONT*>(fontData);
  DATAFILE* jpg = ok ? find_datafile_object(backs, "gameback") : nullptr;
  if (ok && !jpg) {
    error = bf + " holds no object \"gameback\"";
    ok = false;
  }
  if (ok) {
    // Decoding makes a separate bitmap, which is why `backs` can be unloaded below while the
    // background lives on in `r`.
    r.background = load_memory_jpg(jpg->dat, jpg->size, nullptr);
    if (!r.background) {
      error = "the picture in " + bf + " does not decode";
      ok = false;
    }
  }
  unload_datafile(backs);
  return ok;
}

namespace {

// Ground of earth, a raised brick platform reached by stairs, a blue stone
// pillar, boxes (one already on its mark) and Bob.
std::unique_ptr<LevelMap> buildLevel() {
  auto map = std::make_unique<LevelMap>(nullptr, 8, 7, 3);
  auto put = [&](int x, int y, int z, Obj* o) { map->cells[x][y][z]->pushObj(o); };
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 7; ++y) put(x, y, 0, new PlainWall(0));
  // The platform fills x 5..7, y 0..2 on layer 1, so what stands on it goes on layer 2; the stairs
  // at x 4 meet its edge.
  for (int x = 5; x < 8; ++x)
    for (int y = 0; y < 3; ++y) put(x, y, 1, new PlainWall(1));
  put(4, 1, 1, new Stairs(EAST));
  put(7, 0, 2, new PlainWall(2));
  put(0, 0, 1, new PlainWall(1));
  put(0, 0, 2, new PlainWall(2));
  put(0, 1, 1, new PlainWall(1));
  put(6, 2, 2, new XMark());
  put(3, 5, 1, new XMark());
  // Mark and box share this cell, which makes one covered mark of three.
  put(4, 4, 1, new XMark());
  put(4, 4, 1, new Box());
  put(2, 3, 1, new Box());
  put(5, 1, 2, new Box());
  put(1, 5, 1, new Stairs(SOUTH));
  put(1, 6, 1, new PlainWall(1));
  Player* bob = new Player(nullptr);
  bob->turn(EAST);
  put(3, 3, 1, bob);
  return map;
}

}  // namespace

bool sampleScene(const std::string& dataDir, Image& out, std::string& error) {
  // Declared before the map, so it is destroyed after it and the images outlive the level.
  Loaded res;
  if (!loadResources(dataDir, res, error)) return false;
  std::unique_ptr<LevelMap> map = buildLevel();
  BITMAP* screenBmp = create_bitmap(640, 480);
  if (!screenBmp) {
    error = "cannot create a bitmap";
    return false;
  }
  out = Image(1280, 960);
  const int yellow = makecol(255, 255, 0), black = makecol(0, 0, 0), white = makecol(255, 255, 255);
  const int rects[4][4] = {{24, 432, 48, 452}, {56, 431, 89, 453}, {99, 430, 120, 455}, {130, 430, 153, 453}};
  for (int view = 0; view < 4; ++view) {
    // One bitmap serves all four views, so the background goes down first, over the previous
    // picture.
    blit(res.background, screenBmp, 0, 0, 0, 0, 640, 480);
    map->render_it(screenBmp, sceneOrigin.x, sceneOrigin.y);
    for (int b = 0; b < 4; ++b) {
      Button button(b, rects[b][0], rects[b][1], rects[b][2], rects[b][3], buttonSprite[2 * b], buttonSprite[2 * b + 1]);
      // Show the highlighted image of the button that turns to the next view.
      button.draw(screenBmp, b == 2);
    }
    shadOutlineTextOut(screenBmp, futuraFont, "03 - Sample scene", 517, 432, yellow, black, JUSTIFY_CENTRE);
    shadOutlineTextOut(screenBmp, futuraFont, "12", 263, 433, yellow, black, JUSTIFY_CENTRE);
    // Fixed text that matches buildLevel: change it along with the marks and boxes there.
    shadOutlineTextOut(screenBmp, futuraFont, "1/3", 356, 433, yellow, black, JUSTIFY_CENTRE);
    const std::string label = "camera " + std::to_string(map->camera);
    shadOutlineTextOut(screenBmp, futuraFont, label.c_str(), 12, 10, white, black, JUSTIFY_LEFT);
    // Views fill a 2 x 2 grid: view 2 lands at (0, 480), view 3 at (640, 480).
    out.blit(fromBitmap(screenBmp), (view % 2) * 640, (view / 2) * 480, false);
    // Turned only after the copy, so the label and the picture show the same camera.
    map->turnCameraAClockwise();
  }
  destroy_bitmap(screenBmp);
  return true;
}

}  // namespace mkdata
