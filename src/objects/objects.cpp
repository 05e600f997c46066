#include "objects/objects.h"

#include <allegro.h>

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "world/level.h"

namespace {

// The library's masked sprite copy spends most of a big level's turn on a
// per-pixel loop that reloads the mask colour for every pixel. This one
// draws the same pixels, clipped the same way, for the common case of a
// memory bitmap onto a memory bitmap of the same 15, 16 or 32-bit depth,
// several pixels at a time: a pixel of the mask colour leaves the target as
// it was, any other pixel replaces it.
template <typename Pixel>
void maskedRow(const Pixel *__restrict s, Pixel *__restrict d, int w, Pixel mask) {
  int i = 0;
#if defined(__SSE2__)
  const int perVector = 16 / static_cast<int>(sizeof(Pixel));
  const __m128i m = sizeof(Pixel) == 4 ? _mm_set1_epi32(static_cast<int>(mask))
                                       : _mm_set1_epi16(static_cast<short>(mask));
  for (; i + perVector <= w; i += perVector) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
    __m128i isMask = sizeof(Pixel) == 4 ? _mm_cmpeq_epi32(c, m) : _mm_cmpeq_epi16(c, m);
    __m128i out = _mm_or_si128(_mm_and_si128(isMask, t), _mm_andnot_si128(isMask, c));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), out);
  }
#endif
  for (; i < w; i++)
    if (s[i] != mask) d[i] = s[i];
}

// False when the library has to draw the sprite itself.
bool drawMaskedFast(BITMAP *dst, BITMAP *src, int dx, int dy) {
  if (!is_memory_bitmap(dst) || !is_memory_bitmap(src)) return false;
  const int depth = bitmap_color_depth(src);
  if (bitmap_color_depth(dst) != depth || (depth != 15 && depth != 16 && depth != 32)) return false;

  // The clipping of the library's own sprite routines; a bitmap without
  // clipping is still kept to its own bounds.
  const int cl = dst->clip ? dst->cl : 0, cr = dst->clip ? dst->cr : dst->w;
  const int ct = dst->clip ? dst->ct : 0, cb = dst->clip ? dst->cb : dst->h;
  int tmp = cl - dx;
  const int sx = tmp < 0 ? 0 : tmp;
  tmp = cr - dx;
  const int w = (tmp > src->w ? src->w : tmp) - sx;
  if (w <= 0) return true;
  tmp = ct - dy;
  const int sy = tmp < 0 ? 0 : tmp;
  tmp = cb - dy;
  const int h = (tmp > src->h ? src->h : tmp) - sy;
  if (h <= 0) return true;

  if (depth == 32) {
    const uint32_t mask = static_cast<uint32_t>(src->vtable->mask_color);
    for (int y = 0; y < h; y++)
      maskedRow(reinterpret_cast<const uint32_t *>(src->line[sy + y]) + sx,
                reinterpret_cast<uint32_t *>(dst->line[dy + sy + y]) + dx + sx, w, mask);
  } else {
    const uint16_t mask = static_cast<uint16_t>(src->vtable->mask_color);
    for (int y = 0; y < h; y++)
      maskedRow(reinterpret_cast<const uint16_t *>(src->line[sy + y]) + sx,
                reinterpret_cast<uint16_t *>(dst->line[dy + sy + y]) + dx + sx, w, mask);
  }
  return true;
}

}  // namespace

Obj::Obj()
    : classPath(), cell(nullptr), standingOn(nullptr), isFloor(false), classTags(0), images{},
      bottomRows{}, height(0), lift(0) {}

Obj::~Obj() {}

void Obj::assignImage(BITMAP *image, direction orientation) {
  if (orientation == ALL) {
    for (int o = 0; o < 4; o++) assignImage(image, static_cast<direction>(o));
    return;
  }
  if (orientation < 0 || orientation > 3) return;
  images[orientation] = image;
  // Tools read levels without loading any art, so images may be missing.
  bottomRows[orientation] = image ? image->h - 1 : -1;
}

void Obj::draw(BITMAP *target, int x, int y, direction camera) {
  if (camera < 0 || camera > 3 || !images[camera]) return;
  drawImage(target, images[camera], bottomRows[camera], x, y);
}

void Obj::drawImage(BITMAP *target, BITMAP *image, int bottomRow, int x, int y) const {
  const int top = y - lift - bottomRow;
  if (!drawMaskedFast(target, image, x, top)) draw_sprite(target, image, x, top);
}

actResult Obj::doSpaceAction(Player *, direction) { return REFUSE; }

bool Obj::ofClass(std::string name) const {
  // The same answer as a search for "/" + name + "/", without building that
  // string for every question.
  if (name.empty()) return false;
  const std::size_t n = name.size();
  for (std::size_t at = classPath.find(name, 1); at != std::string::npos; at = classPath.find(name, at + 1))
    if (classPath[at - 1] == '/' && at + n < classPath.size() && classPath[at + n] == '/') return true;
  return false;
}

actResult MovableObj::move(direction dir) {
  // A figure taken out of the grid by its death may still be asked by
  // gravity; it has nowhere to go.
  if (!cell) return REFUSE;
  Cell *c = cell;
  LevelMap *m = c->map;

  if (!m->fallList.contains(this)) m->fallList.push_front(this);

  Obj *oldSupport = standingOn;
  Cell *target = c->neighbour(dir);
  Cell *below = target ? target->neighbour(DOWN) : nullptr;
  Cell *above = c->neighbour(UP);

  if (!target) return REFUSE;
  if (m->topLayer[target->x][target->y] == -1) return REFUSE;

  if (standingOn) {
    actResult r = standingOn->receiveAction(LEAVE, this, dir);
    if (r != ALLOW) return r;
  }

  bool floorAsked = false;
  // Answers may take objects out of the target, so its count is read anew.
  for (int i = 0; i < target->count; i++) {
    Obj *o = target->objs[i];
    actResult r;
    if (o->isFloor) {
      floorAsked = true;
      r = o->receiveAction(STAND_ON, this, dir);
    } else {
      r = o->receiveAction(ENTER, this, dir);
    }
    if (r != ALLOW) return r;
  }

  if (!floorAsked && below && !below->empty()) {
    actResult r = below->topObj()->receiveAction(STAND_ON, this, dir);
    if (r != ALLOW) return r;
  }

  // Leaving the cell only to find the target full would leave the mover in
  // no cell at all; and only the top object of a cell can be taken out.
  if (!cell || target->count >= 3 || cell->topObj() != this) return REFUSE;
  cell->popObj();
  target->pushObj(this);

  if (oldSupport) oldSupport->receiveAction(DEPARTED, this, dir);
  if (standingOn) standingOn->receiveAction(ARRIVED, this, dir);

  if (dir != UP && above && !above->empty()) {
    Obj *top = above->topObj();
    if (top->hasClass(class_MovableObj)) static_cast<MovableObj *>(top)->move(dir);
  }
  return ALLOW;
}
