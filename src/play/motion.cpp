/*
 * Works out how one finished turn looks at any moment between its start and its end, and draws it.
 * The constructor reads the turn's facts once and settles on a cross-fade between two camera
 * views, on a track for each mover that changed place, or on nothing to show. After that time is
 * the only input: drawScene takes a millisecond count, apartAt asks place where each track's mover
 * then stands, and the level is drawn with those movers set apart. The map already holds the
 * turn's result, so the earlier state comes from the recorded facts alone.
 */
#include "play/motion.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "objects/objects.h"
#include "play/attempt.h"
#include "play/game.h"
#include "resources/catalogue.h"

namespace {

const int sceneW = sceneArea.x1 + 1, sceneH = sceneArea.y1 + 1;

bool sameColumn(const Place &a, const Place &b) { return a.x == b.x && a.y == b.y; }

// Halves go up on both sides of zero, so -2.5 gives -2 and a slide across zero keeps an even step.
int rounded(double v) { return static_cast<int>(std::floor(v + 0.5)); }

double between(double a, double b, double u) { return a + (b - a) * u; }

// The background of the scene and, over it, the level drawn at `origin`.
void drawLevel(BITMAP *target, LevelMap &map, ScreenPoint origin, const FrameApart *apart) {
  blit(gameBackground, target, 0, 0, 0, 0, sceneW, sceneH);
  if (apart)
    map.render_it(target, origin.x, origin.y, *apart);
  else
    map.render_it(target, origin.x, origin.y);
}

}  // namespace

// The weights p and q add up to 256, so part 0 gives the first picture and 256 the second. At part
// 64, channels of 200 and 100 give (200 * 192 + 100 * 64) >> 8 = 175. The size is the first
// picture's, so the other two bitmaps must be at least as large.
void crossFade(BITMAP *first, BITMAP *second, int part, BITMAP *target) {
  const int w = first->w, h = first->h;
  const int depth = bitmap_color_depth(first);
  const uint32_t p = static_cast<uint32_t>(std::clamp(part, 0, 256)), q = 256 - p;
  if (depth == 32 && bitmap_color_depth(second) == 32 && bitmap_color_depth(target) == 32 && is_memory_bitmap(target)) {
    // Two channels at a time: red and blue in one word, green (and the
    // unused top byte) in the other.
    for (int y = 0; y < h; y++) {
      const uint32_t *a = reinterpret_cast<const uint32_t *>(first->line[y]);
      const uint32_t *b = reinterpret_cast<const uint32_t *>(second->line[y]);
      uint32_t *out = reinterpret_cast<uint32_t *>(target->line[y]);
      for (int x = 0; x < w; x++) {
        // A channel times its weight is at most 255 * 256, which fits in 16 bits, so the blue sum
        // cannot carry into the red one.
        const uint32_t rb = (((a[x] & 0xFF00FFu) * q + (b[x] & 0xFF00FFu) * p) >> 8) & 0xFF00FFu;
        // Green was shifted down before the product, so its result already lies in the right byte
        // and is masked, not shifted back.
        const uint32_t g = ((((a[x] >> 8) & 0xFF00FFu) * q + ((b[x] >> 8) & 0xFF00FFu) * p)) & 0xFF00FF00u;
        out[x] = rb | g;
      }
    }
    return;
  }
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Both pixels are read by the first picture's depth; drawScene makes both pictures in one
      // depth.
      const int a = getpixel(first, x, y), b = getpixel(second, x, y);
      auto mix = [&](int ca, int cb) { return static_cast<int>((ca * q + cb * p) >> 8); };
      putpixel(target, x, y,
               makecol_depth(depth, mix(getr_depth(depth, a), getr_depth(depth, b)),
                             mix(getg_depth(depth, a), getg_depth(depth, b)),
                             mix(getb_depth(depth, a), getb_depth(depth, b))));
    }
}

TurnMotion::TurnMotion(Game &game, const Attempt &attempt, const TurnFacts &facts, ScreenPoint from, ScreenPoint to)
    : game_(game), map_(*game.levelMap), from_(from), to_(to) {
  if (facts.newLevel) return;
  // A view turn that left the camera as it was gets no fade and leaves at the next test.
  if (facts.effect == Attempt::VIEW && facts.cameraBefore != facts.cameraAfter) {
    fade_ = true;
    cameraBefore_ = facts.cameraBefore;
    duration_ = cameraFadeMs;
    return;
  }
  if (facts.effect != Attempt::MOVED) return;
  const std::vector<MovableObj *> &movers = attempt.movers();
  // The track of each mover by its index, -1 for none yet, so that a mover which glides and then
  // falls has a single track. The reference trackFor returns holds only until the next track is
  // added.
  std::vector<int> trackOf(movers.size(), -1);
  auto trackFor = [&](const MoverChange &c) -> Track & {
    if (trackOf[c.mover] < 0) {
      trackOf[c.mover] = static_cast<int>(tracks_.size());
      tracks_.push_back(Track());
      tracks_.back().obj = movers[c.mover];
      tracks_.back().figure = c.figure;
    }
    return tracks_[static_cast<size_t>(trackOf[c.mover])];
  };
  bool lifted = false;
  for (const MoverChange &c : facts.moved) {
    if (c.mover >= movers.size() || !c.from.inLevel || !c.to.inLevel) continue;
    lifted = lifted || (!c.figure && c.to.z == c.from.z + 1 && !sameColumn(c.from, c.to));
    addGlide(trackFor(c), c);
  }
  // In a lift the box goes up and over first, and the figure steps after it.
  if (lifted)
    for (Track &t : tracks_)
      if (t.figure) t.glideStart = 0.5;
  // Set before the falls add tracks: when nothing glides it is 0, and the falls start at once.
  glideTime_ = tracks_.empty() ? 0 : (lifted ? liftGlideMs : glideMs);
  for (const MoverChange &c : facts.fell) {
    if (c.mover >= movers.size() || !c.from.inLevel || !c.to.inLevel) continue;
    Track &t = trackFor(c);
    t.falls = true;
    t.fallFrom = c.from;
    t.fallTo = c.to;
    t.liftFallFrom = c.liftFrom;
    t.liftFallTo = c.liftTo;
  }
  for (const MoverChange &c : facts.gone) {
    if (c.mover >= movers.size() || !c.from.inLevel) continue;
    // The box that fell on the figure ends in the cell where he died: the
    // highest landing in his column at or below where his move left him.
    int crusher = -1;
    // This needs the falls recorded above. With boxes landing at layers 1 and 3 of his column and
    // the figure left at layer 2, the one at 1 is chosen. It is kept as an index because trackFor
    // may move the tracks.
    for (size_t i = 0; i < tracks_.size(); i++) {
      const Track &t = tracks_[i];
      if (t.falls && sameColumn(t.fallTo, c.from) && t.fallTo.z <= c.from.z &&
          (crusher < 0 || t.fallTo.z > tracks_[static_cast<size_t>(crusher)].fallTo.z))
        crusher = static_cast<int>(i);
    }
    Track &t = trackFor(c);
    t.crushed = true;
    t.crusher = SIZE_MAX;
    t.fallFrom = t.fallTo = c.from;
    t.liftFallFrom = t.liftFallTo = c.liftFrom;
    if (crusher < 0) continue;
    t.crusher = static_cast<size_t>(crusher);
    const Place death = tracks_[t.crusher].fallTo;
    // The box landed lower than his move left him, so he falls to that cell too.
    if (death.z < c.from.z) {
      t.falls = true;
      t.fallTo = death;
    }
  }
  // All falls start together when the glide ends, so the longest one decides the duration.
  int longest = 0;
  for (const Track &t : tracks_) longest = std::max(longest, static_cast<int>(std::ceil(fallMs(t))));
  duration_ = tracks_.empty() ? 0 : glideTime_ + longest;
}

TurnMotion::~TurnMotion() {
  if (before_) destroy_bitmap(before_);
  if (after_) destroy_bitmap(after_);
}

// The points and their lifts run in parallel. A box lifted from (3, 2, 0) to (4, 2, 1) gets the
// points (3, 2, 0), (3, 2, 1) and (4, 2, 1); a plain move gets two.
void TurnMotion::addGlide(Track &t, const MoverChange &c) {
  t.glide = {c.from};
  t.lifts = {c.liftFrom};
  // A box lifted over a step rises in its own column, then goes over.
  if (!c.figure && c.to.z == c.from.z + 1 && !sameColumn(c.from, c.to)) {
    Place up = c.from;
    up.z++;
    t.glide.push_back(up);
    t.lifts.push_back(0);
  }
  t.glide.push_back(c.to);
  t.lifts.push_back(c.liftTo);
}

double TurnMotion::fallLayers(int ms) const {
  const double s = ms / 1000.0;
  return 0.5 * fallLayersPerSecond2 * s * s;
}

// The inverse of fallLayers: a fall of four layers takes twice as long as a fall of one.
double TurnMotion::fallMs(const Track &t) const {
  if (!t.falls) return 0;
  const double layers = t.fallFrom.z - t.fallTo.z;
  return layers <= 0 ? 0 : 1000.0 * std::sqrt(2.0 * layers / fallLayersPerSecond2);
}

ScreenPoint TurnMotion::originAt(int ms) const {
  if (duration_ <= 0 || ms >= duration_) return to_;
  const double u = std::max(0, ms) / static_cast<double>(duration_);
  return ScreenPoint{rounded(between(from_.x, to_.x, u)), rounded(between(from_.y, to_.y, u))};
}

// Finds where the track's mover is drawn at ms; false means that it is no longer drawn. px and py
// are the exact screen place, while x, y and z name the cell in whose turn it is drawn.
bool TurnMotion::place(const Track &t, int ms, DrawnApart *drawn, std::vector<PutOff> *putOff, double *height) const {
  const ScreenPoint origin = originAt(ms);
  drawn->obj = t.obj;
  drawn->resting = false;
  auto at = [&](const Place &p, double z, int lift) {
    const ScreenPoint ground = cellPoint(map_, p.x, p.y, 0, origin);
    // A layer is 20 pixels high, so z 1.5 with a lift of 4 lies 34 pixels above the ground point.
    return std::pair<double, double>(ground.x, ground.y - 20.0 * z - lift);
  };
  if (t.glide.size() >= 2 && ms < glideTime_) {
    const double whole = std::max(0, ms) / static_cast<double>(glideTime_);
    // Maps the whole glide onto the track's own part of it. For a part from 0.5 to 1, 0.3 still
    // gives 0 and 0.75 gives 0.5.
    const double u = std::clamp((whole - t.glideStart) / (t.glideEnd - t.glideStart), 0.0, 1.0);
    const size_t segments = t.glide.size() - 1;
    // With three points, u 0.75 is halfway along the second segment; the cap keeps u = 1 in the
    // last segment.
    const size_t seg = std::min(static_cast<size_t>(u * segments), segments - 1);
    const double v = u * segments - seg;
    const Place &p = t.glide[seg], &q = t.glide[seg + 1];
    const auto a = at(p, p.z, t.lifts[seg]), b = at(q, q.z, t.lifts[seg + 1]);
    drawn->px = rounded(between(a.first, b.first, v));
    drawn->py = rounded(between(a.second, b.second, v));
    const int z = std::max(p.z, q.z);
    *height = between(p.z, q.z, v);
    if (sameColumn(p, q)) {
      drawn->x = p.x, drawn->y = p.y, drawn->z = z;
      return true;
    }
    // Drawn in the turn of the later of the two columns; the earlier one
    // puts its layers above the mover off until then.
    const ScreenPoint gp = cellPoint(map_, p.x, p.y, 0, origin), gq = cellPoint(map_, q.x, q.y, 0, origin);
    const bool pFirst = gp.y < gq.y || (gp.y == gq.y && gp.x < gq.x);
    const Place &early = pFirst ? p : q, &late = pFirst ? q : p;
    drawn->x = late.x, drawn->y = late.y, drawn->z = z;
    putOff->push_back(PutOff{early.x, early.y, z, late.x, late.y});
    return true;
  }
  // A mover that never glided has no points and waits where its fall starts.
  const Place rest = t.glide.empty() ? t.fallFrom : t.glide.back();
  const int restLift = t.glide.empty() ? t.liftFallFrom : t.lifts.back();
  double z = rest.z;
  int lift = restLift;
  Place cell = rest;
  drawn->resting = !t.falls && !t.crushed;
  if (t.falls) {
    const double layers = t.fallFrom.z - t.fallTo.z;
    // Capped at the landing, because a longer fall of another mover may keep the motion running.
    const double down = ms > glideTime_ ? std::min(layers, fallLayers(ms - glideTime_)) : 0.0;
    drawn->resting = !t.crushed && down >= layers;
    z = t.fallFrom.z - down;
    // A fall of no height takes its final lift at once, which also avoids dividing by zero.
    lift = rounded(between(t.liftFallFrom, t.liftFallTo, layers > 0 ? down / layers : 1.0));
    cell = t.fallTo;
  }
  if (t.crushed) {
    // Gone once the box that falls on him has come down into his cell: it
    // is drawn over him on its way down.
    if (ms >= duration_) return false;
    if (t.crusher < tracks_.size()) {
      const Track &box = tracks_[t.crusher];
      const double boxLayers = box.fallFrom.z - box.fallTo.z;
      const double boxDown = ms > glideTime_ ? std::min(boxLayers, fallLayers(ms - glideTime_)) : 0.0;
      // Both heights are taken at the same ms. If the box falls from layer 5 and he from 3, both
      // to 1, he lands first and is drawn until the box reaches him.
      if (box.fallFrom.z - boxDown <= z) return false;
    }
  }
  const auto p = at(cell, z, lift);
  drawn->px = rounded(p.first);
  drawn->py = rounded(p.second);
  drawn->x = cell.x, drawn->y = cell.y, drawn->z = cell.z;
  *height = z;
  return true;
}

FrameApart TurnMotion::apartAt(int ms) const {
  FrameApart frame;
  std::vector<std::pair<double, DrawnApart>> drawn;
  for (const Track &t : tracks_) {
    DrawnApart d{};
    double height = 0;
    if (place(t, std::min(ms, duration_), &d, &frame.putOff, &height)) drawn.push_back({height, d});
  }
  // Within one cell's turn the lower mover first: a stack, a box over the
  // figure it falls on.
  std::stable_sort(drawn.begin(), drawn.end(),
                   [](const std::pair<double, DrawnApart> &a, const std::pair<double, DrawnApart> &b) {
                     return a.first < b.first;
                   });
  for (const auto &d : drawn) frame.movers.push_back(d.second);
  return frame;
}

void TurnMotion::drawScene(BITMAP *target, int ms) {
  if (fade_ && ms < duration_) {
    const int depth = bitmap_color_depth(target);
    if (!before_) {
      before_ = create_bitmap_ex(depth, sceneW, sceneH);
      after_ = create_bitmap_ex(depth, sceneW, sceneH);
      if (!before_ || !after_) {
        drawLevel(target, map_, to_, nullptr);
        return;
      }
      // The map is put back to the old camera just for the first picture, and the render positions
      // are counted again after each change. The new camera must be restored, since key handling
      // reads it from the map.
      const int camera = map_.camera;
      map_.camera = cameraBefore_;
      map_.recountRenderPos();
      drawLevel(before_, map_, from_, nullptr);
      map_.camera = camera;
      map_.recountRenderPos();
      drawLevel(after_, map_, to_, nullptr);
    }
    crossFade(before_, after_, std::max(0, ms) * 256 / duration_, target);
    return;
  }
  if (tracks_.empty()) {
    drawLevel(target, map_, to_, nullptr);
    return;
  }
  const FrameApart apart = apartAt(ms);
  // The origin must be the one for this same ms, because place put the movers relative to it.
  drawLevel(target, map_, originAt(ms), &apart);
}
