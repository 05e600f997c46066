/*
 * Builds the editor's help from one table of roles and explanations, as plain strings or drawn on
 * a bitmap. Both ways take the key names from the game's key table through namesOf, so a key
 * renamed there changes here too. The drawn page adds a row of sample pieces, made as real level
 * objects for the moment of drawing.
 */
#include "edit/edithelp.h"

#include <allegro.h>

#include <algorithm>
#include <memory>

#include "edit/model.h"
#include "levelio/objectcodes.h"
#include "objects/keys.h"
#include "objects/objects.h"
#include "play/help.h"
#include "resources/catalogue.h"

namespace {

// A line tells what one or two roles do: the editor's names of each role's
// keys in the table of keys, right-aligned, then what they do.
struct Told {
  EditRole role;
  const char *does;  // null in a line's second place: one role on the line
};
// A second place left as {} has a null `does`. Test that before using its role, which then means
// nothing.
struct Line {
  Told first, second;
};
const Line lines[] = {
    {{EditRole::cursor, "move the cursor on its layer"}, {}},
    {{EditRole::layer, "the layer above, below"}, {}},
    {{EditRole::toFigure, "the cursor onto Bob"}, {}},
    {{EditRole::piece, "take a piece in hand (below)"}, {}},
    {{EditRole::turnStairs, "turn the stairs (or 4 again)"}, {}},
    {{EditRole::place, "place the piece in hand"}, {}},
    {{EditRole::remove, "remove the cell's top object"}, {}},
    {{EditRole::undo, "undo"}, {EditRole::redo, "redo"}},
    {{EditRole::resize, "width (with Shift depth, with Ctrl height)"}, {}},
    {{EditRole::camera, "turn the view"}, {EditRole::play, "play the level"}},
    {{EditRole::name, "its name"}, {EditRole::hint, "its hint, shown by F1 in play"}},
    {{EditRole::save, "save"}, {EditRole::leave, "leave"}},
    {{EditRole::help, "this help"}, {}},
};
// Names end at x 210 and explanations start at 222, a gap of 12. The 13 lines end at y 40 + 19 *
// 12 = 268, above the pieces at 296; a further line or two has to be checked against that.
const int linesTop = 40, lineStep = 19, namesRight = 210, doesLeft = 222;
const int piecesTop = 296, pieceStep = 112, piecesLeft = 60;
const char *const mouseLines[2] = {"The pointer moves the cursor, the left button places (held, it",
                                   "paints), the right one removes, the wheel changes the layer."};

// "Page Up, Page Down": the editor's names of the role's keys, each once,
// in the table's order.
std::string namesOf(EditRole role, int way = 0, bool anyWay = true) {
  // With anyWay the names for all ways of a role are gathered; without it only the keys whose
  // editWay equals `way`. editName is tested before the search, since comparing a string with a
  // null pointer is undefined.
  std::vector<std::string> names;
  for (const KeyRow &k : keyTable())
    if (k.edit == role && (anyWay || k.editWay == way) && k.editName &&
        std::find(names.begin(), names.end(), k.editName) == names.end())
      names.push_back(k.editName);
  std::string text;
  for (const std::string &n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

}  // namespace

std::vector<std::string> editorHelpLines() {
  std::vector<std::string> out;
  for (const Line &l : lines) {
    std::string text = namesOf(l.first.role) + ": " + l.first.does;
    if (l.second.does) text += "   " + namesOf(l.second.role) + ": " + l.second.does;
    out.push_back(text);
  }
  for (const char *m : mouseLines) out.push_back(m);
  return out;
}

void drawEditorHelp(BITMAP *target) {
  drawHelpPage(target, "HOW TO EDIT");
  // The explanations need the font, so without it only what drawHelpPage drew is left.
  if (!futuraFont) return;
  for (size_t i = 0; i < sizeof lines / sizeof lines[0]; i++) {
    const Line &l = lines[i];
    const int y = linesTop + lineStep * static_cast<int>(i);
    helpLine(target, namesOf(l.first.role), namesRight, y, JUSTIFY_RIGHT);
    std::string does = l.first.does;
    if (l.second.does) does += "    " + namesOf(l.second.role) + ": " + l.second.does;
    helpLine(target, does, doesLeft, y);
  }
  // The pieces as the level draws them, each over its key and name.
  static const Piece pieces[pieceCount] = {Piece::wall, Piece::mark, Piece::box, Piece::stairs, Piece::figure};
  // Runs parallel to `pieces`: entry i of both must mean the same piece, or a tile stands over the
  // wrong name. The direction is added to the stairs' base code to show them facing east.
  static const uint8_t codes[pieceCount] = {codeWall, codeMark, codeBox, codeStairs + EAST, codePlayer};
  for (int i = 0; i < pieceCount; i++) {
    const int left = piecesLeft + pieceStep * i;
    if (const ObjectCode *row = objectCodeFor(codes[i])) {
      // The object is made without a game, only to be drawn; the unique_ptr deletes it at the end
      // of this block.
      std::unique_ptr<Obj> piece(row->make(1, nullptr).object);
      piece->draw(target, left, piecesTop + 36, NORTH);
    }
    // For this role editWay holds the piece's number, which takeKey casts back to Piece. Passing
    // it with anyWay false picks out the keys of this one piece.
    const std::string name = namesOf(EditRole::piece, static_cast<int>(pieces[i]), false) + " " + pieceName(pieces[i]);
    helpLine(target, name, left + 16, piecesTop + 42, JUSTIFY_CENTRE);
  }
  for (int i = 0; i < 2; i++) helpLine(target, mouseLines[i], 320, piecesTop + 72 + 19 * i, JUSTIFY_CENTRE);
  helpLine(target, "A box or Bob with nothing under it is marked with a warning.", 320, piecesTop + 120,
           JUSTIFY_CENTRE);
  helpLine(target, "Press any key.", 320, 456, JUSTIFY_CENTRE);
}
