#include "play/startcheck.h"

#include <memory>
#include <sstream>

#include "levelio/record.h"
#include "objects/objects.h"
#include "play/attempt.h"
#include "play/game.h"
#include "world/level.h"

namespace {

// The level as an attempt starts it: read into a game, and its first turn
// run, as the play loop does before the first picture.
struct Started {
  Game game;
  Attempt attempt{game};

  bool start(const std::string &record) {
    std::istringstream in(record);
    game.levelMap = loadLevelFromStream(in, &game);
    if (!game.levelMap || !game.player) return false;
    attempt.begin();
    return true;
  }
};

std::string placeOf(const Cell *c) { return cellName(c->x, c->y, c->z); }

}  // namespace

void checkStart(const TextLevel &lv, const std::string &record, std::vector<TextProblem> *warnings) {
  Started level;
  if (!level.start(record)) return;
  const LevelMap *map = level.game.levelMap;
  auto warnLevel = [&](const std::string &m) { warnings->push_back(levelWarning(lv, m)); };
  if (level.game.endState == COMPLETED) {
    warnLevel(map->requirementCount == 0 ? "has no mark (M): it is completed before it starts"
                                         : "has a box on every mark: it is completed before it starts");
    return;
  }
  if (level.game.endState != PLAYING) {
    warnLevel("ends before its first key: " + level.game.endReason);
    return;
  }

  // Where the boxes and the figure rest once the attempt has begun; each
  // is the top object of its cell.
  std::vector<const Cell *> movers;
  for (const Obj *o : map->objectsOf(class_MovableObj)) movers.push_back(o->cell);

  // Each is asked, by its own move, to go one layer down in a scratch copy
  // of the started level; where nothing holds it, the copy's turn then
  // lets it fall all the way. A refused move changes nothing, so the copy
  // serves again until a move is allowed.
  std::unique_ptr<Started> scratch;
  for (const Cell *at : movers) {
    if (!scratch) {
      scratch = std::make_unique<Started>();
      if (!scratch->start(record)) return;
    }
    LevelMap *copy = scratch->game.levelMap;
    Obj *o = copy->cells[at->x][at->y][at->z]->topObj();
    MovableObj *mover = static_cast<MovableObj *>(o);
    if (mover->move(DOWN) == REFUSE) {
      copy->fallList.clear();
      continue;
    }
    scratch->game.settle();
    const bool figure = o->hasClass(class_Player);
    std::string m = "warning: nothing holds " + std::string(figure ? "the figure" : "the box") + " at " +
                    placeOf(at) + ": the game leaves it there until " +
                    (figure ? "it tries to move" : "something tries to move it") + ", and from there it would fall";
    if (scratch->game.endState == DIED)
      m += " on the figure";
    else if (o->cell)
      m += " to " + placeOf(o->cell);
    warnings->push_back(cellProblem(lv, at->x, at->y, at->z, m));
    scratch.reset();
  }
}
