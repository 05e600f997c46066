// The motion of one turn, after the rules have made it: what the key's move
// did glides from cell to cell, what fell drops layer by layer as gravity
// speeds it, and a turn of the camera fades from the old view into the new
// one. The frames are the renderer's own pictures with the movers drawn
// between cells; the last frame is the turn's picture itself. Nothing here
// waits or reads input: the play loop shows the frames as the clock runs,
// and tests draw any of them headless.
#ifndef ISOBOX_PLAY_MOTION_H
#define ISOBOX_PLAY_MOTION_H

#include <vector>

#include "play/sceneview.h"
#include "play/turnfacts.h"
#include "world/level.h"

struct BITMAP;
class Attempt;
class Game;

// How long motion takes: a glide from one cell to the next (a lift, up and
// over, takes a little longer), gravity in layers per second squared (a
// fall of four layers lasts 250 ms), and the fade of a camera turn.
constexpr int glideMs = 100;
constexpr int liftGlideMs = 120;
constexpr double fallLayersPerSecond2 = 128.0;
constexpr int cameraFadeMs = 120;

class TurnMotion {
 public:
  // The motion of the turn told by `facts`, which `attempt` has just played
  // on the game's level; before the key the scene was drawn at `from`, and
  // now it is drawn at `to`. A turn that shows no motion (an undo, a
  // restart, a key that did nothing, a turn of the figure on the spot)
  // lasts 0 ms.
  TurnMotion(Game &game, const Attempt &attempt, const TurnFacts &facts, ScreenPoint from, ScreenPoint to);
  ~TurnMotion();
  TurnMotion(const TurnMotion &) = delete;
  TurnMotion &operator=(const TurnMotion &) = delete;

  int durationMs() const { return duration_; }

  // Draws the scene area (x 0 to 639, y 0 to 409) of the frame `ms` after
  // the key into `target`, background and level: at durationMs() and after
  // it, the turn's own picture.
  void drawScene(BITMAP *target, int ms);

  // The movers drawn apart in the frame `ms` after the key, and where the
  // scene's origin is then.
  FrameApart apartAt(int ms) const;
  ScreenPoint originAt(int ms) const;

 private:
  // One mover's way through the turn: the cells of its glide (none, two,
  // or three for a lift), the part of the glide it moves in, then its fall.
  struct Track {
    Obj *obj = nullptr;
    bool figure = false;
    std::vector<Place> glide;
    std::vector<int> lifts;  // per cell of the glide
    double glideStart = 0, glideEnd = 1;
    bool falls = false;
    Place fallFrom, fallTo;
    int liftFallFrom = 0, liftFallTo = 0;
    // A figure a box fell on: it is drawn until the box reaches its head.
    bool crushed = false;
    size_t crusher = 0;
  };
  struct Spot {
    double x, y, z;  // in cells, z in layers
    int lift;
  };
  void addGlide(Track &t, const MoverChange &c);
  double fallLayers(int ms) const;
  double fallMs(const Track &t) const;
  bool place(const Track &t, int ms, DrawnApart *drawn, std::vector<PutOff> *putOff, double *height) const;
  ScreenPoint pixelOf(const Place &p, int lift, ScreenPoint origin) const;

  Game &game_;
  LevelMap &map_;
  std::vector<Track> tracks_;
  ScreenPoint from_, to_;
  int glideTime_ = 0;
  int duration_ = 0;
  // A camera turn: the two pictures faded between.
  bool fade_ = false;
  int cameraBefore_ = 0;
  BITMAP *before_ = nullptr;
  BITMAP *after_ = nullptr;
};

// Mixes two pictures of one size and depth into `target`, which has that
// size too: `part` of 256 of the second, the rest of the first.
void crossFade(BITMAP *first, BITMAP *second, int part, BITMAP *target);

#endif
