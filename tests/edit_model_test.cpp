// The level editor's model without a window: edits, their refusals and the
// history, read back from the level text the editor saves; the text and the
// level file the editor writes, opened again; where the cursor goes.
#include <allegro.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/editfile.h"
#include "edit/model.h"
#include "levelio/textlevel.h"
#include "objects/keys.h"
#include "play/sceneview.h"
#include "support/level_bytes.h"
#include "world/level.h"

namespace {

using Layers = std::vector<std::vector<std::string>>;  // [z] rows, tokens separated by blanks

// The level as the editor saves it, read back by the level text reader:
// its name, hint, height and every layer's tokens.
struct Saved {
  std::string name, hint;
  int height = 0;
  Layers layers;
  std::vector<int> solution;
};

Saved savedOf(const EditModel &model, const std::vector<int> &solution = {}) {
  std::string text;
  Saved s;
  if (!levelText(model, "", solution, &text)) return s;
  TextLevels got;
  std::vector<TextProblem> problems;
  if (!readTextLevels("saved", text, &got, &problems) || got.levels.size() != 1) {
    ADD_FAILURE() << "the saved text does not read back:\n" << text;
    return s;
  }
  const TextLevel &lv = got.levels[0];
  s.name = lv.name;
  s.hint = lv.hint;
  s.height = lv.sizeZ;
  for (const auto &layer : lv.cells) {
    std::vector<std::string> rows;
    for (const auto &row : layer) {
      std::string r;
      for (const std::string &t : row) r += (r.empty() ? "" : " ") + t;
      rows.push_back(r);
    }
    s.layers.push_back(rows);
  }
  for (const TextKey &k : lv.solution) s.solution.push_back(k.scancode);
  return s;
}

std::string shown(const Layers &layers) {
  std::string out;
  for (size_t z = 0; z < layers.size(); z++) {
    out += "layer " + std::to_string(z) + "\n";
    for (const std::string &r : layers[z]) out += "  " + r + "\n";
  }
  return out;
}

// A new level of 3 x 2 x 3: a ground of walls, Bob at (0, 1, 1), the
// cursor on him.
std::unique_ptr<EditModel> tiny() {
  lvbytes::startHeadless();
  return EditModel::newLevel(3, 2, 3, "Tiny");
}

struct Sequence {
  const char *what;
  // The edits; each returns what the last one said.
  std::function<EditResult(EditModel &)> edits;
  Layers layers;     // as saved afterwards
  int height;        // as saved afterwards
  std::string why;   // the reason the last edit was refused, empty when it was done
};

EditResult placeAt(EditModel &m, Piece p, int x, int y, int z) {
  m.takePiece(p);
  return m.placeAt(GridPoint{x, y, z});
}

TEST(EditModel, EachSequenceOfEditsSavesItsLevel) {
  const Sequence sequences[] = {
      {"a new level", [](EditModel &) { return EditResult::ok(); }, {{"# # #", "# # #"}, {". . .", "P . ."}}, 3, ""},
      {"a wall placed at the cursor after a step east (up and to the right under the first camera)",
       [](EditModel &m) {
         m.takePiece(Piece::wall);
         m.moveCursor(1);
         return m.place();
       },
       {{"# # #", "# # #"}, {". . .", "P # ."}},
       3,
       ""},
      {"a stack of a mark and a box, and nothing on the box",
       [](EditModel &m) {
         placeAt(m, Piece::mark, 2, 0, 1);
         placeAt(m, Piece::box, 2, 0, 1);
         return placeAt(m, Piece::wall, 2, 0, 1);
       },
       {{"# # #", "# # #"}, {". . MB", "P . ."}},
       3,
       "Nothing can lie on a box inside its cell: put it in the layer above."},
      {"three objects in a cell and no fourth",
       [](EditModel &m) {
         placeAt(m, Piece::wall, 1, 0, 0);
         placeAt(m, Piece::mark, 1, 0, 0);
         return placeAt(m, Piece::wall, 1, 0, 0);
       },
       {{"# ##M #", "# # #"}, {". . .", "P . ."}},
       3,
       "A cell holds at most three objects."},
      {"nothing on Bob in his cell", [](EditModel &m) { return placeAt(m, Piece::mark, 0, 1, 1); },
       {{"# # #", "# # #"}, {". . .", "P . ."}}, 3,
       "Nothing can lie on the figure inside its cell: put it in the layer above."},
      {"Bob placed again moves, onto a mark", [](EditModel &m) {
         placeAt(m, Piece::mark, 2, 0, 1);
         return placeAt(m, Piece::figure, 2, 0, 1);
       },
       {{"# # #", "# # #"}, {". . MP", ". . ."}}, 3, ""},
      {"Bob placed where he is", [](EditModel &m) { return placeAt(m, Piece::figure, 0, 1, 1); },
       {{"# # #", "# # #"}, {". . .", "P . ."}}, 3, "The figure is already here."},
      {"the top object removed, then nothing left to remove",
       [](EditModel &m) {
         placeAt(m, Piece::mark, 1, 1, 0);
         m.removeAt(GridPoint{1, 1, 0});
         m.removeAt(GridPoint{1, 1, 0});
         return m.removeAt(GridPoint{1, 1, 0});
       },
       {{"# # #", "# . #"}, {". . .", "P . ."}},
       3,
       "There is nothing here to remove."},
      {"stairs taken twice face east, turned once more south",
       [](EditModel &m) {
         m.takePiece(Piece::stairs);
         m.takePiece(Piece::stairs);
         m.placeAt(GridPoint{1, 0, 1});
         m.turnStairs();
         return m.placeAt(GridPoint{2, 0, 1});
       },
       {{"# # #", "# # #"}, {". e s", "P . ."}},
       3,
       ""},
      {"wider, deeper and one layer lower",
       [](EditModel &m) {
         m.resize(Axis::width, 1);
         m.resize(Axis::depth, 1);
         return m.resize(Axis::height, -1);
       },
       {{"# # # .", "# # # .", ". . . ."}, {". . . .", "P . . .", ". . . ."}},
       2,
       ""},
      {"a side that holds objects is not cut off", [](EditModel &m) { return m.resize(Axis::depth, -1); },
       {{"# # #", "# # #"}, {". . .", "P . ."}}, 3, "The last row (y 1) holds objects: clear it first."},
      {"no layer below one", [](EditModel &m) {
         m.removeAt(GridPoint{0, 1, 1});
         for (int x = 0; x < 3; x++)
           for (int y = 0; y < 2; y++) m.removeAt(GridPoint{x, y, 0});
         m.resize(Axis::height, -1);
         m.resize(Axis::height, -1);
         return m.resize(Axis::height, -1);
       },
       {{". . .", ". . ."}}, 1, "A level is at least one layer high."},
      {"undo twice, redo once, and a new edit drops what was left to redo",
       [](EditModel &m) {
         placeAt(m, Piece::box, 1, 0, 1);
         placeAt(m, Piece::box, 2, 0, 1);
         placeAt(m, Piece::mark, 2, 1, 1);
         m.undo();
         m.undo();
         m.redo();
         placeAt(m, Piece::wall, 1, 1, 1);
         return m.redo() ? EditResult::ok() : EditResult::refused("nothing to redo");
       },
       {{"# # #", "# # #"}, {". B B", "P # ."}},
       3,
       "nothing to redo"},
      {"a resize taken back and made again",
       [](EditModel &m) {
         m.resize(Axis::width, 1);
         placeAt(m, Piece::box, 3, 0, 1);
         m.undo();
         m.undo();
         m.redo();
         return EditResult::ok();
       },
       {{"# # # .", "# # # ."}, {". . . .", "P . . ."}},
       3,
       ""},
      {"a stroke of the mouse is one step of the history",
       [](EditModel &m) {
         m.takePiece(Piece::figure);
         m.beginStroke();
         m.placeAt(GridPoint{1, 1, 1});
         m.placeAt(GridPoint{2, 1, 1});
         m.takePiece(Piece::mark);
         m.placeAt(GridPoint{2, 0, 1});
         m.endStroke();
         placeAt(m, Piece::box, 1, 0, 1);
         m.undo();
         m.undo();
         return EditResult::ok();
       },
       {{"# # #", "# # #"}, {". . .", "P . ."}},
       3,
       ""},
  };
  for (const Sequence &s : sequences) {
    SCOPED_TRACE(s.what);
    std::unique_ptr<EditModel> m = tiny();
    const EditResult last = s.edits(*m);
    EXPECT_EQ(last.done, s.why.empty());
    EXPECT_EQ(last.why, s.why);
    const Saved saved = savedOf(*m);
    EXPECT_EQ(shown(saved.layers), shown(s.layers));
    EXPECT_EQ(saved.height, s.height);
    EXPECT_EQ(saved.name, "Tiny");
  }
}

// The history goes back to the level as it was opened, and the contents
// name tells the states apart: what undo and redo reach again names as it
// did, and only the state saved last is not unsaved.
TEST(EditModel, UndoGoesBackToTheLevelAsOpenedAndKnowsWhatIsSaved) {
  std::unique_ptr<EditModel> m = tiny();
  const Saved opened = savedOf(*m);
  EXPECT_FALSE(m->unsaved());
  EXPECT_FALSE(m->undo());
  placeAt(*m, Piece::box, 1, 0, 1);
  const uint64_t withBox = m->contents();
  EXPECT_TRUE(m->setName("Boxed").done);
  EXPECT_TRUE(m->setHint("Push it.").done);
  m->resize(Axis::height, 1);
  m->markSaved();
  EXPECT_FALSE(m->unsaved());
  placeAt(*m, Piece::mark, 2, 0, 1);
  EXPECT_TRUE(m->unsaved());
  EXPECT_TRUE(m->undo());
  EXPECT_FALSE(m->unsaved());
  const Saved later = savedOf(*m);
  EXPECT_EQ(later.name, "Boxed");
  EXPECT_EQ(later.hint, "Push it.");
  EXPECT_EQ(later.height, 4);
  while (m->undo()) {
  }
  EXPECT_TRUE(m->unsaved());
  EXPECT_EQ(m->contents(), 0u);
  const Saved back = savedOf(*m);
  EXPECT_EQ(shown(back.layers), shown(opened.layers));
  EXPECT_EQ(back.name, "Tiny");
  EXPECT_EQ(back.hint, "");
  EXPECT_EQ(back.height, 3);
  EXPECT_TRUE(m->redo());
  EXPECT_EQ(m->contents(), withBox);
  // A name and a hint are held to what a level text holds.
  EXPECT_EQ(m->setName("").why, "A name has 1 to 39 characters.");
  EXPECT_EQ(m->setName(std::string(40, 'n')).why, "A name has 1 to 39 characters.");
  EXPECT_EQ(m->setHint(std::string(121, 'h')).why, "A hint has at most 120 characters.");
  EXPECT_TRUE(m->setHint(std::string(120, 'h')).done);
  EXPECT_TRUE(m->setHint("").done);
}

// The format's limits of 1 to 127 cells hold for every side.
TEST(EditModel, ResizingStopsAtTheFormatsLimits) {
  lvbytes::startHeadless();
  std::unique_ptr<EditModel> m = EditModel::newLevel(127, 1, 127, "Wide");
  EXPECT_EQ(m->resize(Axis::width, 1).why, "A level is at most 127 cells wide.");
  EXPECT_EQ(m->resize(Axis::height, 1).why, "A level is at most 127 layers high.");
  EXPECT_EQ(m->resize(Axis::depth, -1).why, "A level is at least one cell deep.");
  EXPECT_TRUE(m->resize(Axis::depth, 1).done);
  EXPECT_EQ(m->level().sizeY, 2);
}

// The arrow keys move the cursor the way Bob would walk under the camera;
// it stays inside the grid, and Home finds Bob.
TEST(EditModel, TheCursorWalksAsBobWouldUnderEachCamera) {
  struct Case {
    int camera, way;
    GridPoint after;
  } cases[] = {
      // From (1, 1, 1) of a 3 x 3 x 3 level: under the first camera the
      // ways 0 to 3 are north, east, south and west.
      {0, 0, {1, 0, 1}}, {0, 1, {2, 1, 1}}, {0, 2, {1, 2, 1}}, {0, 3, {0, 1, 1}},
      // One turn of the camera turns every way a quarter.
      {1, 0, {2, 1, 1}}, {2, 0, {1, 2, 1}}, {3, 0, {0, 1, 1}}, {3, 1, {1, 0, 1}},
  };
  lvbytes::startHeadless();
  for (const Case &c : cases) {
    std::unique_ptr<EditModel> m = EditModel::newLevel(3, 3, 3, "Walk");
    for (int i = 0; i < c.camera; i++) m->scene().turnCameraAClockwise();
    m->takePiece(Piece::figure);
    m->placeAt(GridPoint{1, 1, 1});
    ASSERT_TRUE(m->cursorToFigure());
    m->moveCursor(c.way);
    EXPECT_EQ(m->cursor(), c.after) << "camera " << c.camera << ", way " << c.way;
  }
  std::unique_ptr<EditModel> m = EditModel::newLevel(3, 3, 3, "Edge");
  m->setCursor(0, 0);
  m->moveCursor(0);
  m->moveCursor(3);
  EXPECT_EQ(m->cursor(), (GridPoint{0, 0, 1}));
  EXPECT_FALSE(m->setCursor(3, 0));
  EXPECT_TRUE(m->changeLayer(1));
  EXPECT_FALSE(m->changeLayer(1));
  EXPECT_TRUE(m->cursorToFigure());
  EXPECT_EQ(m->cursor(), (GridPoint{0, 2, 1}));
  // The cursor stays inside a grid that shrinks under it.
  m->removeAt(GridPoint{0, 2, 1});
  m->setCursor(0, 0);
  ASSERT_TRUE(m->changeLayer(1));
  EXPECT_TRUE(m->resize(Axis::height, -1).done);
  EXPECT_EQ(m->cursor().z, 1);
  EXPECT_FALSE(m->cursorToFigure());
}

// On a grid larger than the scene the view follows the cursor as play
// follows Bob: walked along every edge of a 64 x 64 x 8 grid, up to its top
// layer, under each camera, the cursor's cell stays followMargin pixels
// inside the scene, and a step well inside moves nothing. A grid that fits
// never leaves the play screen's origin, wherever the cursor goes, even
// when the level it holds is only one wall; grown past the scene, it
// follows.
TEST(EditModel, TheViewKeepsTheCursorInsideTheScene) {
  lvbytes::startHeadless();
  for (int camera = 0; camera < 4; camera++) {
    SCOPED_TRACE("camera " + std::to_string(camera));
    std::unique_ptr<EditModel> m = EditModel::newLevel(64, 64, 8, "Wide");
    for (int i = 0; i < camera; i++) m->scene().turnCameraAClockwise();
    const ScreenBox inner{sceneArea.x0 + followMargin, sceneArea.y0 + followMargin, sceneArea.x1 - followMargin,
                          sceneArea.y1 - followMargin};
    auto cursorBox = [&] {
      const GridPoint &c = m->cursor();
      const ScreenPoint at = cellPoint(m->level(), c.x, c.y, c.z, m->origin());
      return imageBox(at.x, at.y);
    };
    m->setCursor(0, 0);
    const GridPoint corners[] = {{63, 0, 0}, {63, 63, 0}, {0, 63, 0}, {0, 0, 0}};
    for (int layer = 0; layer < 2; layer++) {
      for (const GridPoint &to : corners)
        while (m->cursor().x != to.x || m->cursor().y != to.y) {
          const GridPoint &c = m->cursor();
          m->setCursor(c.x + (to.x > c.x) - (to.x < c.x), c.y + (to.y > c.y) - (to.y < c.y));
          const ScreenBox box = cursorBox();
          ASSERT_TRUE(box.inside(inner)) << "cursor (" << m->cursor().x << ", " << m->cursor().y << ", "
                                         << m->cursor().z << ")";
        }
      while (m->changeLayer(1)) ASSERT_TRUE(cursorBox().inside(inner)) << "layer " << m->cursor().z;
    }
    // Round the middle of the scene a step moves the cursor, not the view.
    m->setCursor(32, 32);
    const ScreenPoint middle = m->origin();
    m->setCursor(32, 33);
    const ScreenPoint stepped = cellPoint(m->level(), 32, 33, m->cursor().z, middle);
    if (imageBox(stepped.x, stepped.y).inside(inner)) EXPECT_EQ(m->origin(), middle);
  }
  std::unique_ptr<EditModel> m = EditModel::newLevel(8, 8, 3, "Small");
  for (int x = 0; x < 8; x++)
    for (int y = 0; y < 8; y++)
      if (x != 0 || y != 0) m->removeAt(GridPoint{x, y, 0});
  for (int camera = 0; camera < 4; camera++) {
    for (int x = 0; x < 8; x++)
      for (int y = 0; y < 8; y++) {
        m->setCursor(x, y);
        ASSERT_EQ(m->origin(), sceneOrigin) << "camera " << camera << ", cursor (" << x << ", " << y << ")";
      }
    m->scene().turnCameraClockwise();
  }
  while (m->resize(Axis::width, 1).done && m->level().sizeX < 40) {
  }
  m->setCursor(39, 0);
  const ScreenPoint at = cellPoint(m->level(), 39, 0, m->cursor().z, m->origin());
  EXPECT_NE(m->origin(), sceneOrigin);
  EXPECT_TRUE(imageBox(at.x, at.y).inside(ScreenBox{sceneArea.x0 + followMargin, sceneArea.y0,
                                                    sceneArea.x1 - followMargin, sceneArea.y1}));
}

// The one table of keys gives the editor's keys: Ctrl+S saves and S alone
// does nothing, Shift+U redoes, the resize keys grow and shrink; the level
// tool names none of the editor's own keys.
TEST(EditModel, TheEditorsKeysComeFromTheTableOfKeys) {
  EXPECT_EQ(editRole(KEY_S, true), EditRole::save);
  EXPECT_EQ(editRole(KEY_S, false), EditRole::none);
  EXPECT_EQ(editRole(KEY_F2, false), EditRole::save);
  EXPECT_EQ(editRole(KEY_U | KEY_SHIFTED, false), EditRole::redo);
  EXPECT_EQ(editRole(KEY_U, false), EditRole::undo);
  EXPECT_EQ(editRole(KEY_BACKSPACE, false), EditRole::undo);
  EXPECT_EQ(keyRow(KEY_CLOSEBRACE | KEY_SHIFTED)->editWay, 1);
  EXPECT_EQ(keyRow(KEY_MINUS_PAD)->editWay, -1);
  EXPECT_EQ(keyRow(KEY_4)->edit, EditRole::piece);
  EXPECT_EQ(keyRow(KEY_4)->editWay, static_cast<int>(Piece::stairs));
  // In play the editor's keys do what unknown keys do, and E opens the
  // editor from the menu only.
  EXPECT_EQ(keyRole(KEY_PGUP), KeyRole::editor);
  EXPECT_EQ(keyRole(KEY_E), KeyRole::editLevel);
  // Ctrl is told by the character of a letter, as Shift is.
  EXPECT_TRUE(controlHeld(KEY_S << 8 | 19, 0));
  EXPECT_FALSE(controlHeld(KEY_S << 8 | 's', KB_CTRL_FLAG));
  EXPECT_TRUE(controlHeld(KEY_CLOSEBRACE << 8 | 29, KB_CTRL_FLAG));
}

}  // namespace
