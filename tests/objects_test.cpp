// The object model: class paths, images, drawing and each class's answers.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "resources/catalogue.h"
#include "support/world_fixture.h"

namespace {

// The name only labels failure messages. Each call of make hands back a new object that the caller
// owns, so the tests wrap it in a unique_ptr at once.
struct Made {
  const char *name;
  std::function<Obj *()> make;
};

// The order matters: ClassPathsAndOfClass pairs these entries with its own rows by index. A kind
// added here needs a row at the same position there, or that loop reads past the end of the array.
std::vector<Made> allKinds() {
  return {
      {"PlainFloor", [] { return new PlainFloor(); }},
      {"PlainWall", [] { return new PlainWall(0); }},
      {"Stairs", [] { return new Stairs(NORTH); }},
      {"Box", [] { return new Box(); }},
      {"XMark", [] { return new XMark(); }},
      {"Player", [] { return new Player(nullptr); }},
  };
}

TEST(ObjModel, ClassPathsAndOfClass) {
  ensureAllegro();
  struct Row {
    const char *name;
    const char *path;
    bool floor;
    int height;
    // The names in `no` are mostly near misses: a cut-off component such as "Bo", the tail of one
    // such as "Floor" or "Mark", and the empty name. They would pass if ofClass took any substring
    // of the path as a match.
    std::vector<const char *> yes, no;
  } rows[] = {
      {"PlainFloor", "/Obj/PlainFloor/", true, 0, {"Obj", "PlainFloor"}, {"MovableObj", "Floor", "", "XMark", "SpaceObj"}},
      {"PlainWall", "/Obj/PlainWall/", false, 20, {"Obj", "PlainWall"}, {"MovableObj", "Wall", "", "Player"}},
      {"Stairs", "/Obj/SpaceObj/Stairs/", false, 10, {"Obj", "SpaceObj", "Stairs"}, {"MovableObj", "Stair", ""}},
      {"Box", "/Obj/MovableObj/Box/", false, 20, {"Obj", "MovableObj", "Box"}, {"Player", "Bo", "Floor", ""}},
      {"XMark", "/Obj/RequireObj/PlainFloor/XMark/", true, 0, {"Obj", "PlainFloor", "XMark", "RequireObj"}, {"MovableObj", "Floor", "Mark", ""}},
      {"Player", "/Obj/SpaceObj/MovableObj/Player/", false, 20, {"Obj", "MovableObj", "SpaceObj", "Player"}, {"Box", "Floor", "Play", ""}},
  };
  auto kinds = allKinds();
  for (size_t i = 0; i < kinds.size(); i++) {
    std::unique_ptr<Obj> o(kinds[i].make());
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(o->classPath, rows[i].path);
    EXPECT_EQ(o->isFloor, rows[i].floor);
    EXPECT_EQ(o->height, rows[i].height);
    EXPECT_EQ(o->lift, 0);
    EXPECT_EQ(o->cell, nullptr);
    EXPECT_EQ(o->standingOn, nullptr);
    for (auto n : rows[i].yes) EXPECT_TRUE(o->ofClass(n)) << n;
    for (auto n : rows[i].no) EXPECT_FALSE(o->ofClass(n)) << n;
  }
}

// ofClass answers by the rule "the path holds '/', the name, '/'", for
// every name that could match (every piece of every path, slashes and
// all) and a few that cannot; and each tag says what ofClass says of its
// component, with a tag for every component a path has.
TEST(ObjModel, OfClassAndTheTagsAgreeWithThePath) {
  ensureAllegro();
  // Each tag stands beside the path component it must agree with. A new class in any path needs a
  // line here, or the component check at the end of the test fails.
  const std::pair<ClassTag, const char *> tags[] = {
      {class_Obj, "Obj"},           {class_MovableObj, "MovableObj"}, {class_SpaceObj, "SpaceObj"},
      {class_RequireObj, "RequireObj"}, {class_PlainFloor, "PlainFloor"}, {class_PlainWall, "PlainWall"},
      {class_Stairs, "Stairs"},     {class_Box, "Box"},               {class_XMark, "XMark"},
      {class_Player, "Player"},
  };
  for (const Made &k : allKinds()) {
    std::unique_ptr<Obj> o(k.make());
    SCOPED_TRACE(k.name);
    const std::string &path = o->classPath;
    std::vector<std::string> names = {"", "/", "//", "Floor", "ObjX", "Obj/Obj"};
    // Takes every substring of the path: the 15 characters of "/Obj/PlainWall/" give 120 names.
    // Some span components, and "Obj/PlainWall" has to match because slashes enclose it, while
    // "/Obj/" must not, since the path holds no "//Obj//".
    for (size_t from = 0; from < path.size(); from++)
      for (size_t len = 1; from + len <= path.size(); len++) names.push_back(path.substr(from, len));
    for (const std::string &n : names)
      EXPECT_EQ(o->ofClass(n), !n.empty() && path.find("/" + n + "/") != std::string::npos) << '"' << n << '"';

    // Collects the tags whose names ofClass accepts. Comparing the whole mask with classTags also
    // catches a stray bit that belongs to no tag in the table, which the hasClass checks one by
    // one would miss.
    unsigned fromOfClass = 0;
    for (const auto &t : tags) {
      EXPECT_EQ(o->hasClass(t.first), o->ofClass(t.second)) << t.second;
      if (o->ofClass(t.second)) fromOfClass |= t.first;
    }
    EXPECT_EQ(o->classTags, fromOfClass);
    std::istringstream components(path);
    for (std::string c; std::getline(components, c, '/');) {
      // The slash that opens the path makes getline return an empty first piece, which is no
      // component.
      if (c.empty()) continue;
      EXPECT_TRUE(std::any_of(std::begin(tags), std::end(tags), [&](const auto &t) { return c == t.second; }))
          << "no tag for " << c;
    }
  }
}

TEST(ObjModel, ImagesPerKindAndOrientation) {
  TestArt art;
  // Turns the four images of an object, one per camera direction, into numbers that can be
  // compared: 0 to 10 for a tile, 100 to 103 for a player sprite, -1 for neither. The search does
  // not stop at a hit, so a bitmap found in several slots reports the last one.
  auto img = [&](Obj &o) {
    std::vector<int> slots;
    for (int i = 0; i < 4; i++) {
      int found = -1;
      for (int t = 0; t < 11; t++)
        if (o.images[i] == tile[t]) found = t;
      for (int s = 0; s < 4; s++)
        if (o.images[i] == player_sprite[s]) found = 100 + s;
      slots.push_back(found);
      // This reads through the image pointer, so an object with an empty image slot crashes the
      // test here instead of reporting -1.
      EXPECT_EQ(o.bottomRows[i], o.images[i]->h - 1);
    }
    return slots;
  };
  PlainFloor f;
  EXPECT_EQ(img(f), (std::vector<int>{0, 0, 0, 0}));
  // The wall's argument picks its tile: 0, 1 and 2 show tiles 1, 2 and 3 from all four sides.
  for (int k = 0; k < 3; k++) {
    PlainWall w(k);
    EXPECT_EQ(img(w), (std::vector<int>(4, 1 + k)));
  }
  Box b;
  EXPECT_EQ(img(b), (std::vector<int>{4, 4, 4, 4}));
  XMark m;
  EXPECT_EQ(img(m), (std::vector<int>{5, 5, 5, 5}));
  // Stairs show image (facing - camera) mod 4.
  struct { direction f; std::vector<int> slots; } stairs[] = {
      {NORTH, {6, 9, 8, 7}}, {EAST, {7, 6, 9, 8}}, {SOUTH, {8, 7, 6, 9}}, {WEST, {9, 8, 7, 6}}};
  for (auto &s : stairs) {
    // Tile 6 is the first stairs image. Stairs facing EAST (1) show 6 + 1 = 7 to camera 0, and to
    // camera 3 they show (1 - 3) mod 4 = 2, which is tile 8.
    Stairs st(s.f);
    EXPECT_EQ(img(st), s.slots) << "facing " << s.f;
    EXPECT_EQ(st.facing, s.f);
    EXPECT_EQ(st.opposite, (s.f + 2) % 4);
  }
  // The figure starts facing NORTH and looks it: sprites 0, 3, 2, 1.
  Player p(nullptr);
  EXPECT_EQ(p.facing, NORTH);
  EXPECT_EQ(img(p), (std::vector<int>{100, 103, 102, 101}));
  p.turn(EAST);
  EXPECT_EQ(img(p), (std::vector<int>{101, 100, 103, 102}));
  // The argument is the new facing, not an amount to add: coming from EAST (1), WEST (3) gives
  // sprite 3 at camera 0, where adding would give sprite 0.
  p.turn(WEST);
  EXPECT_EQ(img(p), (std::vector<int>{103, 102, 101, 100}));
}

TEST(ObjModel, AssignImageAllAndDrawPlacement) {
  ensureAllegro();
  // Width and height differ, so swapping them would show in the pixel checks below.
  BITMAP *img = create_bitmap(7, 30);
  clear_to_color(img, makecol(255, 255, 255));
  PlainFloor o;
  // All four slots hold this same pointer and not a copy, so the bitmap stays the test's to
  // destroy.
  o.assignImage(img, ALL);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(o.images[i], img);
    EXPECT_EQ(o.bottomRows[i], 29);
  }
  BITMAP *target = create_bitmap(300, 300);
  clear_to_color(target, makecol(0, 0, 0));
  // Lift moves the picture up the screen. The bottom row lands at 200 - 10 = 190 and the top row
  // 29 pixels higher, at 161.
  o.lift = 10;
  o.draw(target, 100, 200, static_cast<direction>(2));
  int white = makecol(255, 255, 255);
  // Top-left corner at (100, 161), bottom row at 190.
  EXPECT_EQ(getpixel(target, 100, 161), white);
  EXPECT_EQ(getpixel(target, 106, 190), white);
  // These four points lie one pixel outside the picture, above, below, left and right of it.
  EXPECT_NE(getpixel(target, 100, 160), white);
  EXPECT_NE(getpixel(target, 100, 191), white);
  EXPECT_NE(getpixel(target, 99, 170), white);
  EXPECT_NE(getpixel(target, 107, 170), white);
  // The mask colour stays transparent.
  clear_to_color(target, makecol(0, 0, 0));
  clear_to_color(img, bitmap_mask_color(img));
  o.draw(target, 100, 200, static_cast<direction>(0));
  // The point lies inside the rectangle just drawn, x 100 to 106 and y 161 to 190, so it would
  // have changed had the mask colour been painted.
  EXPECT_EQ(getpixel(target, 103, 175), makecol(0, 0, 0));
  destroy_bitmap(target);
  destroy_bitmap(img);
}

TEST(ObjModel, SpaceActionOnlyForBoxes) {
  World w({{"FP F", "F  F"}});
  // A floor, a wall, a mark, stairs and the figure itself all refuse.
  std::vector<std::unique_ptr<Obj>> others;
  others.emplace_back(new PlainFloor());
  others.emplace_back(new PlainWall(1));
  others.emplace_back(new XMark());
  others.emplace_back(new Stairs(SOUTH));
  others.emplace_back(new Player(nullptr));
  // None of these objects was put into a cell, and a refused action must not give them one or
  // count as a move of the player.
  for (auto &o : others) {
    EXPECT_EQ(o->doSpaceAction(w.player, EAST), REFUSE) << o->classPath;
    EXPECT_EQ(o->cell, nullptr);
  }
  EXPECT_EQ(w.player->moves, 0);
}

// Answers that do not move anything, for every receiver and message kind.
TEST(ObjModel, ProtocolAnswers) {
  ensureAllegro();
  Player player(nullptr);
  Box box;
  struct Row {
    const char *receiver;
    actKind kind;
    Obj *mover;
    int dir;
    actResult expected;
  };
  // The receivers sit in cells of their own; the movers are in none.
  World w({{"F M # e P B"}}, false);
  // Cells in a row are separated by spaces, so the six codes stand at x = 0 to 5.
  std::map<std::string, Obj *> rx = {{"floor", w.at(0, 0, 0)->topObj()}, {"mark", w.at(1, 0, 0)->topObj()},
                                     {"wall", w.at(2, 0, 0)->topObj()}, {"stairs", w.at(3, 0, 0)->topObj()},
                                     {"player", w.at(4, 0, 0)->topObj()}, {"box", w.at(5, 0, 0)->topObj()}};
  // Direction matters most for the stairs: the player may enter going EAST only, of the directions
  // tried, but may leave both EAST and WEST. Floor, mark and wall refuse a LEAVE going DOWN, while
  // the box allows it.
  Row rows[] = {
      {"floor", STAND_ON, &box, DOWN, ALLOW},
      {"floor", LEAVE, &box, DOWN, REFUSE},
      {"floor", LEAVE, &player, NORTH, ALLOW},
      {"floor", LEAVE, &player, UP, ALLOW},
      {"floor", ARRIVED, &box, DOWN, ALLOW},
      {"floor", DEPARTED, &box, EAST, ALLOW},
      {"mark", STAND_ON, &player, WEST, ALLOW},
      {"mark", LEAVE, &box, DOWN, REFUSE},
      {"mark", LEAVE, &box, SOUTH, ALLOW},
      {"wall", STAND_ON, &box, DOWN, ALLOW},
      {"wall", ENTER, &player, EAST, REFUSE},
      {"wall", ENTER, &box, DOWN, REFUSE},
      {"wall", LEAVE, &box, DOWN, REFUSE},
      {"wall", LEAVE, &player, WEST, ALLOW},
      {"wall", ARRIVED, &box, DOWN, REFUSE},
      {"wall", DEPARTED, &box, EAST, REFUSE},
      {"box", STAND_ON, &player, DOWN, ALLOW},
      {"box", ENTER, &box, EAST, REFUSE},
      {"box", ENTER, &player, DOWN, REFUSE},
      {"box", LEAVE, &player, DOWN, ALLOW},
      {"box", ARRIVED, &player, DOWN, ALLOW},
      {"box", DEPARTED, &player, DOWN, ALLOW},
      {"stairs", STAND_ON, &player, EAST, REFUSE},
      {"stairs", STAND_ON, &player, NORTH, REFUSE},
      {"stairs", STAND_ON, &box, WEST, REFUSE},
      {"stairs", STAND_ON, &box, DOWN, REFUSE},
      {"stairs", ENTER, &player, EAST, ALLOW},
      {"stairs", ENTER, &player, WEST, REFUSE},
      {"stairs", ENTER, &player, SOUTH, REFUSE},
      {"stairs", ENTER, &box, EAST, REFUSE},
      {"stairs", LEAVE, &player, WEST, ALLOW},
      {"stairs", LEAVE, &player, EAST, ALLOW},  // the mover is not in the stairs' cell
      {"stairs", LEAVE, &player, NORTH, REFUSE},
      {"stairs", LEAVE, &player, SOUTH, REFUSE},
      {"stairs", LEAVE, &player, DOWN, REFUSE},
      {"stairs", LEAVE, &player, UP, REFUSE},
      {"stairs", ARRIVED, &player, EAST, ALLOW},
      {"stairs", DEPARTED, &player, WEST, ALLOW},
      {"player", STAND_ON, &box, DOWN, ALLOW},
      {"player", ENTER, &box, EAST, REFUSE},
      {"player", ENTER, &box, UP, REFUSE},
      {"player", LEAVE, &box, NORTH, ALLOW},
      {"player", ARRIVED, &box, DOWN, ALLOW},
      {"player", DEPARTED, &box, DOWN, ALLOW},
  };
  for (auto &r : rows) {
    // The receiver's name must be one of the keys of rx, because operator[] would add a null
    // pointer for an unknown name and the call would go through it.
    EXPECT_EQ(rx[r.receiver]->receiveAction(r.kind, r.mover, r.dir), r.expected)
        << r.receiver << " kind " << r.kind << " dir " << r.dir << " mover " << r.mover->classPath;
  }
}

TEST(ObjModel, NotificationRefusalChangesNothing) {
  // A box in the air moves over a wall: the wall answers ARRIVED with
  // REFUSE, yet the move has happened and the box rests on it.
  World w({{"#", "F"}, {".", "B"}}, false);
  // The cast is unchecked and relies on the layout above: the outer lists are layers from the
  // bottom up, the strings in them rows, so "B" is at y = 1, z = 1.
  Box *b = static_cast<Box *>(w.at(0, 1, 1)->topObj());
  // The floor in the cell below has height 0 and does not hold the box up.
  EXPECT_EQ(b->standingOn, nullptr);
  EXPECT_EQ(b->move(NORTH), ALLOW);
  EXPECT_EQ(w.codes(0, 0, 1), "B");
  EXPECT_EQ(w.codes(0, 1, 1), "");
  // The support is in another cell than the box: the wall at z = 0 carries the box at z = 1.
  EXPECT_EQ(b->standingOn, w.at(0, 0, 0)->topObj());
}

}  // namespace
