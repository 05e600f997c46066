// The one table of object codes: what each code of a level record makes,
// and its letter in the text form of levels. The record's reader and
// writer, the text format and the xsb import all make and name objects
// through it.
#ifndef ISOBOX_LEVELIO_OBJECTCODES_H
#define ISOBOX_LEVELIO_OBJECTCODES_H

#include <cstdint>

class Cell;
class Game;
class LevelMap;
class Obj;
class RequireObj;

// Object codes of a level record.
constexpr uint8_t codeEmpty = 0x00;
constexpr uint8_t codeWall = 0x10;
constexpr uint8_t codePlayer = 0x20;
constexpr uint8_t codeMark = 0x30;
constexpr uint8_t codeBox = 0x40;
constexpr uint8_t codeStairs = 0x50;  // plus the stairs' facing, 0..3
constexpr uint8_t codeEnd = 0xFF;     // rejects the record

// What an object code makes: the object, and the same object as a
// requirement of the level when it is one (a mark), else null.
struct MadeObject {
  Obj *object;
  RequireObj *requirement;
};

// The one table of object codes: every code that makes an object, its
// letter in text levels, and how the reader makes it. The writer gives an
// object the code of the first row whose class it is of (and, for stairs,
// whose facing it has), so the more specific classes come first.
struct ObjectCode {
  uint8_t code;
  char letter;
  const char *className;
  int facing;  // the stairs' facing for a stairs code; -1 for the others
  // A wall takes the layer it is made on as its kind; the figure is tied to
  // the game, which may be null.
  MadeObject (*make)(int layer, Game *game);
};

extern const ObjectCode objectCodes[];
extern const int objectCodeCount;

// The row of a record code or of a text letter; null when it makes nothing.
const ObjectCode *objectCodeFor(int code);
const ObjectCode *objectCodeForLetter(char letter);
// The row the writer stores an object as; null for an object without a
// code (a plain floor).
const ObjectCode *objectCodeOf(const Obj *object);

// Makes the object of a row and puts it on top of the cell, as the reader
// does: a mark also joins the front of the map's requirements list. The
// cell must have room.
Obj *placeObject(LevelMap *map, Cell *cell, const ObjectCode &row, Game *game);

#endif
