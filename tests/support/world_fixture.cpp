/*
 * Turns text layers into a LevelMap of real objects, and turns cells back into the same tokens so
 * that a test can compare them as text. World builds through buildMap, with or without a Game, and
 * reads through codeOf. TestArt puts plain coloured bitmaps into the catalogue's globals while it
 * lives. Both start Allegro first through ensureAllegro.
 */
#include "support/world_fixture.h"

#include <allegro.h>
#include <cerrno>
#include <stdexcept>

#include "resources/catalogue.h"
#include "support/level_bytes.h"

void ensureAllegro() {
  static bool done = false;
  if (done) return;
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(32);
  done = true;
}

using lvbytes::tokens;

LevelMap *buildMap(Game *game, const Layers &layers, Player **player) {
  int sz = static_cast<int>(layers.size());
  // The first layer and its first row set the size, so layers needs at least one of each; a later
  // row or layer of another size throws.
  int sy = static_cast<int>(layers[0].size());
  int sx = static_cast<int>(tokens(layers[0][0]).size());
  auto *map = new LevelMap(game, sx, sy, sz);
  if (player) *player = nullptr;
  for (int z = 0; z < sz; z++) {
    if (static_cast<int>(layers[z].size()) != sy) throw std::runtime_error("ragged layers");
    for (int y = 0; y < sy; y++) {
      auto row = tokens(layers[z][y]);
      if (static_cast<int>(row.size()) != sx) throw std::runtime_error("ragged row");
      for (int x = 0; x < sx; x++) {
        for (char ch : row[x]) {
          Obj *o = nullptr;
          switch (ch) {
            case '.': break;
            case 'F': o = new PlainFloor(); break;
            case '#': o = new PlainWall(z); break;
            case 'B': o = new Box(); break;
            case 'n': o = new Stairs(NORTH); break;
            case 'e': o = new Stairs(EAST); break;
            case 's': o = new Stairs(SOUTH); break;
            case 'w': o = new Stairs(WEST); break;
            case 'M': {
              auto *m = new XMark();
              // push_front leaves the marks in reverse reading order.
              map->requirements.push_front(m);
              o = m;
              break;
            }
            case 'P': {
              auto *p = new Player(game);
              // With several figures, player keeps the first while game->player ends up as the
              // last one read.
              if (player && !*player) *player = p;
              if (game) game->player = p;
              o = p;
              break;
            }
            default: throw std::runtime_error(std::string("bad code ") + ch);
          }
          // A '.' leaves o null, so it adds nothing to the cell.
          if (o) map->cells[x][y][z]->pushObj(o);
        }
      }
    }
  }
  return map;
}

World::World(const Layers &layers, bool withGame) {
  ensureAllegro();
  if (withGame) {
    game.reset(new Game());
    map = buildMap(game.get(), layers, &player);
    game->levelMap = map;
  } else {
    map = buildMap(nullptr, layers, &player);
    // No game holds the map here, so ownMap frees it.
    ownMap.reset(map);
  }
}

std::string codeOf(const Obj *o) {
  if (o->ofClass("XMark")) return "M";
  if (o->ofClass("PlainFloor")) return "F";
  if (o->ofClass("PlainWall")) return "#";
  if (o->ofClass("Box")) return "B";
  if (o->ofClass("Player")) return "P";
  // The facing is the index into the letters, so NORTH, EAST, SOUTH and WEST must be 0 to 3 in
  // that order.
  if (o->ofClass("Stairs")) return std::string(1, "nesw"[static_cast<const Stairs *>(o)->facing]);
  return "?";
}

std::string World::codes(int x, int y, int z) const {
  std::string s;
  Cell *c = at(x, y, z);
  for (int i = 0; i < c->count; i++) s += codeOf(c->objs[i]);
  return s;
}

std::string World::playerAt() const {
  if (!player || !player->cell) return "-";
  Cell *c = player->cell;
  return std::to_string(c->x) + "," + std::to_string(c->y) + "," + std::to_string(c->z);
}

// The channels stay within 0 to 255 for i up to 10: tile 10 is (220, 55, 70).
int TestArt::tileColour(int i) { return makecol(20 + 20 * i, 255 - 20 * i, 7 * i); }
int TestArt::spriteColour(int i) { return makecol(200, 40 * i, 250 - 30 * i); }

TestArt::TestArt() {
  ensureAllegro();
  for (int i = 0; i < 11; i++) {
    tiles[i] = create_bitmap(tileW(i), tileH(i));
    clear_to_color(tiles[i], tileColour(i));
    tile[i] = tiles[i];
  }
  for (int i = 0; i < 4; i++) {
    sprites[i] = create_bitmap(spriteW(i), spriteH(i));
    clear_to_color(sprites[i], spriteColour(i));
    player_sprite[i] = sprites[i];
  }
}

TestArt::~TestArt() {
  for (int i = 0; i < 11; i++) {
    // The global is cleared before the bitmap goes, so it does not point at freed memory.
    tile[i] = nullptr;
    destroy_bitmap(tiles[i]);
  }
  for (int i = 0; i < 4; i++) {
    player_sprite[i] = nullptr;
    destroy_bitmap(sprites[i]);
  }
}
