#include "edit/editscreen.h"

#include <allegro.h>

#include <algorithm>
#include <memory>

#include "edit/model.h"
#include "levelio/objectcodes.h"
#include "objects/objects.h"
#include "resources/catalogue.h"
#include "widgets/picture.h"
#include "widgets/helpers.h"
#include "world/level.h"
#include "world/projection.h"

namespace {

// The scene above the panel, as on the play screen.
const int sceneHeight = 410;
const int noticeX = 12, noticeY = 10, lineWidth = 616;
const int warningsTop = 34, warningLine = 10, mostWarningLines = 12;

// The layers above the one being edited show through at this much of
// 255, so that nothing hides the cursor and the level is still seen whole.
const int ghostAlpha = 128;

int yellow() { return makecol(255, 255, 0); }
int black() { return makecol(0, 0, 0); }

// Where the renderer puts cells of this map drawn round `origin`.
struct Projection {
  int camera, ox, oy;
  Projection(const LevelMap &map, ScreenPoint origin)
      : camera(map.camera), ox(origin.x + map.renderOffsetX), oy(origin.y + map.renderOffsetY) {}
  DrawPosition at(int x, int y, int z) const { return cellDrawPosition(camera, ox, oy, x, y, z); }
  // A corner of the grid on the floor of layer z: between the centres of
  // the top faces of the cells on either side of it.
  DrawPosition corner(int u, int v, int z) const {
    const DrawPosition a = faceCentrePixel(at(u - 1, v - 1, z), 0), b = faceCentrePixel(at(u, v, z), 0);
    return DrawPosition{(a.x + b.x) / 2, (a.y + b.y) / 2};
  }
};

// The cells of the layer being edited, as lines on its floor: what stands
// on the layer covers them, what lies below is seen through them.
void drawLayerGrid(BITMAP *target, const LevelMap &map, const Projection &p, int z) {
  const int inner = makecol(78, 92, 130), edge = makecol(150, 170, 220);
  for (int u = 0; u <= map.sizeX; u++) {
    const DrawPosition a = p.corner(u, 0, z), b = p.corner(u, map.sizeY, z);
    line(target, a.x, a.y, b.x, b.y, u == 0 || u == map.sizeX ? edge : inner);
  }
  for (int v = 0; v <= map.sizeY; v++) {
    const DrawPosition a = p.corner(0, v, z), b = p.corner(map.sizeX, v, z);
    line(target, a.x, a.y, b.x, b.y, v == 0 || v == map.sizeY ? edge : inner);
  }
}

bool anythingAbove(const LevelMap &map, int z) {
  for (int x = 0; x < map.sizeX; x++)
    for (int y = 0; y < map.sizeY; y++)
      if (map.topLayer[x][y] > z) return true;
  return false;
}

// The layers above `z`, drawn apart and laid over the scene faded.
void drawGhosts(BITMAP *target, LevelMap &map, ScreenPoint origin, int z) {
  static BITMAP *ghosts = nullptr;
  if (ghosts && bitmap_color_depth(ghosts) != bitmap_color_depth(target)) {
    destroy_bitmap(ghosts);
    ghosts = nullptr;
  }
  if (!ghosts) ghosts = create_bitmap_ex(bitmap_color_depth(target), gameWidth, sceneHeight);
  if (!ghosts) return;
  clear_to_color(ghosts, bitmap_mask_color(ghosts));
  map.render_layers(ghosts, origin.x, origin.y, z + 1, map.sizeZ - 1);
  set_trans_blender(0, 0, 0, ghostAlpha);
  draw_trans_sprite(target, ghosts, 0, 0);
}

void drawScene(BITMAP *target, EditModel &model) {
  if (gameBackground)
    blit(gameBackground, target, 0, 0, 0, 0, gameWidth, sceneHeight);
  else
    rectfill(target, 0, 0, gameWidth - 1, sceneHeight - 1, black());
  set_clip_rect(target, 0, 0, gameWidth - 1, sceneHeight - 1);
  LevelMap &map = model.scene();
  const ScreenPoint origin = model.origin();
  const Projection p(map, origin);
  const GridPoint &c = model.cursor();
  // The floor of the layer lies over everything below it and under
  // everything on it.
  if (c.z > 0) map.render_layers(target, origin.x, origin.y, 0, c.z - 1);
  drawLayerGrid(target, map, p, c.z);
  map.render_layers(target, origin.x, origin.y, c.z, c.z);
  if (anythingAbove(map, c.z)) drawGhosts(target, map, origin, c.z);
  if (BITMAP *mark = tile[tile_EditMark]) {
    const DrawPosition at = p.at(c.x, c.y, c.z);
    draw_sprite(target, mark, at.x, at.y - (mark->h - 1));
  }
  set_clip_rect(target, 0, 0, target->w - 1, target->h - 1);
}

void drawLines(BITMAP *target, const EditorView &view) {
  if (!view.notice.empty())
    shadOutlineTextOut(target, futuraFont, fittedText(futuraFont, view.notice, lineWidth).c_str(), noticeX, noticeY,
                       yellow(), black(), JUSTIFY_LEFT);
  // The build's warnings in the library's small letters: they are long,
  // and several may stand at once.
  std::vector<std::string> lines;
  size_t shown = 0;
  for (const std::string &w : view.warnings) {
    const std::vector<std::string> wrapped = wrappedText(font, w, lineWidth, 3);
    if (lines.size() + wrapped.size() > static_cast<size_t>(mostWarningLines)) break;
    lines.insert(lines.end(), wrapped.begin(), wrapped.end());
    shown++;
  }
  if (shown < view.warnings.size())
    lines.push_back("... and " + std::to_string(view.warnings.size() - shown) + " more.");
  const int orange = makecol(255, 196, 96);
  for (size_t i = 0; i < lines.size(); i++)
    outlineTextOut(target, font, lines[i].c_str(), noticeX, warningsTop + warningLine * static_cast<int>(i), orange,
                   black(), JUSTIFY_LEFT);
}

// A sunken well of the panel, as the play screen's background has them.
void well(BITMAP *target, int x1, int x2) {
  const int y1 = 423, y2 = 462;
  rectfill(target, x1, y1, x2, y2, makecol(30, 30, 38));
  hline(target, x1, y1, x2, makecol(18, 18, 24));
  vline(target, x1, y1, y2, makecol(18, 18, 24));
  hline(target, x1 + 1, y2, x2, makecol(92, 92, 110));
  vline(target, x2, y1 + 1, y2, makecol(92, 92, 110));
}

void label(BITMAP *target, const std::string &text, int centreX) {
  textout_centre_ex(target, font, text.c_str(), centreX, 466, makecol(150, 150, 170), -1);
}

void status(BITMAP *target, const std::string &text, int centreX, int width) {
  shadOutlineTextOut(target, futuraFont, fittedText(futuraFont, text, width).c_str(), centreX, 432, yellow(), black(),
                     JUSTIFY_CENTRE);
}

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The piece in hand, drawn as the level draws it: made from its code as
// the reader makes it, on the layer of the cursor, under the camera.
void drawPiece(BITMAP *target, const EditModel &model, int left, int bottom) {
  const ObjectCode *row = objectCodeFor(model.pieceCode());
  if (!row) return;
  const MadeObject made = row->make(model.cursor().z, nullptr);
  std::unique_ptr<Obj> piece(made.object);
  piece->draw(target, left, bottom, static_cast<direction>(model.level().camera));
}

void drawPanel(BITMAP *target, EditModel &model, const EditorView &view) {
  // The play screen's panel without its wells, which belong to the play
  // screen's texts: one plain column of it across the whole width.
  if (gameBackground)
    stretch_blit(gameBackground, target, gameWidth - 8, sceneHeight, 1, gameHeight - sceneHeight, 0, sceneHeight,
                 gameWidth, gameHeight - sceneHeight);
  else
    rectfill(target, 0, sceneHeight, gameWidth - 1, gameHeight - 1, makecol(46, 46, 58));
  transparentTextMode();
  well(target, 14, 63);
  drawPiece(target, model, 23, 459);
  label(target, upper(pieceName(model.piece())), 39);
  well(target, 73, 292);
  status(target, model.name() + (model.unsaved() ? " *" : ""), 183, 210);
  label(target, "LEVEL", 183);
  // Layers are numbered from 0, as the level text numbers them, of a
  // height as its 'height' line gives it.
  well(target, 302, 392);
  status(target, std::to_string(model.cursor().z) + " of " + std::to_string(model.level().sizeZ), 347, 84);
  label(target, "LAYER", 347);
  well(target, 402, 626);
  status(target, view.verdict, 514, 216);
  label(target, "SOLVER", 514);
}

// A box over the scene for what waits for an answer.
void drawBox(BITMAP *target, int y1, int y2) {
  rectfill(target, 24, y1, gameWidth - 25, y2, makecol(30, 30, 38));
  rect(target, 24, y1, gameWidth - 25, y2, makecol(150, 170, 220));
}

void drawField(BITMAP *target, const EditorView &view) {
  drawBox(target, 176, 252);
  textout_ex(target, font, view.fieldLabel.c_str(), 36, 184, makecol(150, 170, 220), -1);
  // The end of a long text, where the typing is.
  std::string shown = view.fieldText + "_";
  const int room = gameWidth - 2 * 36;
  bool cut = false;
  while (text_length(futuraFont, ((cut ? "..." : "") + shown).c_str()) > room && shown.size() > 1) {
    shown.erase(0, 1);
    cut = true;
  }
  shadOutlineTextOut(target, futuraFont, ((cut ? "..." : "") + shown).c_str(), 36, 200, yellow(), black(),
                     JUSTIFY_LEFT);
  const std::string help = "Enter keeps it, Escape drops it.   " + std::to_string(view.fieldText.size()) + " of " +
                           std::to_string(view.fieldLimit) + " characters";
  textout_ex(target, font, help.c_str(), 36, 236, makecol(150, 150, 170), -1);
}

void drawQuestion(BITMAP *target) {
  drawBox(target, 186, 246);
  shadOutlineTextOut(target, futuraFont, "Save changes? Y/N", gameWidth / 2, 196, yellow(), black(), JUSTIFY_CENTRE);
  textout_centre_ex(target, font, "Y saves and leaves, N leaves without saving, Escape stays.", gameWidth / 2, 228,
                    makecol(150, 150, 170), -1);
}

}  // namespace

bool cellUnderPointer(const EditModel &model, int px, int py, int *x, int *y) {
  if (px < 0 || px >= gameWidth || py < 0 || py >= sceneHeight) return false;
  const ScreenPoint origin = model.origin();
  const PickedCell picked = cellOfLayerAt(model.level(), origin.x, origin.y, model.cursor().z, px, py);
  if (!picked.found) return false;
  *x = picked.x;
  *y = picked.y;
  return true;
}

void drawEditor(BITMAP *target, EditModel &model, const EditorView &view) {
  drawScene(target, model);
  drawLines(target, view);
  drawPanel(target, model, view);
  if (view.fieldUp) drawField(target, view);
  if (view.askingToSave) drawQuestion(target);
}
