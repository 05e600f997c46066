#include "levelio/objectcodes.h"

#include <cstring>
#include <string>

#include "objects/advobj.h"
#include "objects/player.h"
#include "world/level.h"

namespace {

template <class T>
MadeObject plain(T *o) {
  return MadeObject{o, nullptr};
}

MadeObject makeWall(int layer, Game *) {
  // There are three looks; walls on layer 3 and up get the look of layer
  // 2's walls (PlainWall keeps the kind in range).
  return plain(new PlainWall(layer));
}
MadeObject makePlayer(int, Game *game) { return plain(new Player(game)); }
MadeObject makeMark(int, Game *) {
  XMark *mark = new XMark();
  return MadeObject{mark, mark};
}
MadeObject makeBox(int, Game *) { return plain(new Box()); }
template <direction facing>
MadeObject makeStairs(int, Game *) {
  return plain(new Stairs(facing));
}

}  // namespace

const ObjectCode objectCodes[] = {
    {codeStairs + NORTH, 'n', "Stairs", NORTH, makeStairs<NORTH>},
    {codeStairs + EAST, 'e', "Stairs", EAST, makeStairs<EAST>},
    {codeStairs + SOUTH, 's', "Stairs", SOUTH, makeStairs<SOUTH>},
    {codeStairs + WEST, 'w', "Stairs", WEST, makeStairs<WEST>},
    {codeBox, 'B', "Box", -1, makeBox},
    {codeMark, 'M', "XMark", -1, makeMark},
    {codePlayer, 'P', "Player", -1, makePlayer},
    {codeWall, '#', "PlainWall", -1, makeWall},
};
const int objectCodeCount = static_cast<int>(sizeof objectCodes / sizeof objectCodes[0]);

namespace {

// Every code's row at hand: the reader looks up millions of codes.
struct CodeIndex {
  const ObjectCode *byCode[256] = {};
  CodeIndex() {
    for (int i = 0; i < objectCodeCount; i++) byCode[objectCodes[i].code] = &objectCodes[i];
  }
};

}  // namespace

const ObjectCode *objectCodeFor(int code) {
  static const CodeIndex index;
  return code >= 0 && code < 256 ? index.byCode[code] : nullptr;
}

const ObjectCode *objectCodeForLetter(char letter) {
  for (int i = 0; i < objectCodeCount; i++)
    if (letter != '\0' && objectCodes[i].letter == letter) return &objectCodes[i];
  return nullptr;
}

namespace {

// The first row whose class the object is of, or -1.
int firstRowOfClass(const Obj *o) {
  const char *refused = nullptr;
  for (int i = 0; i < objectCodeCount; i++) {
    // The four stairs rows share their class: ask it once.
    if (refused && std::strcmp(objectCodes[i].className, refused) == 0) continue;
    if (o->ofClass(objectCodes[i].className)) return i;
    refused = objectCodes[i].className;
  }
  return -1;
}

}  // namespace

const ObjectCode *objectCodeOf(const Obj *o) {
  // A level holds its walls, marks and boxes by the thousand, each with the
  // class path of its kind: the answer for the last path serves the next
  // object with the same one.
  thread_local std::string lastPath;
  thread_local int lastRow = -1;
  if (lastPath.empty() || o->classPath != lastPath) {
    lastRow = firstRowOfClass(o);
    lastPath = o->classPath;
  }
  if (lastRow < 0) return nullptr;
  for (int i = lastRow; i < objectCodeCount && std::strcmp(objectCodes[i].className, objectCodes[lastRow].className) == 0;
       i++)
    if (objectCodes[i].facing < 0 || static_cast<const Stairs *>(o)->facing == objectCodes[i].facing)
      return &objectCodes[i];
  return nullptr;
}

Obj *placeObject(LevelMap *map, Cell *cell, const ObjectCode &row, Game *game) {
  const MadeObject made = row.make(cell->z, game);
  cell->pushObj(made.object);
  if (made.requirement) map->requirements.push_front(made.requirement);
  return made.object;
}
