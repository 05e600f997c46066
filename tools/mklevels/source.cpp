/*
 * Parses the text of one level source into a LevelSource and refuses layouts that break the rules
 * for cells, sizes and starting positions. readSource hands the text to a Reader, which goes
 * through it line by line, checks cell tokens and rows as they come, and judges the grid as a
 * whole after the last line. The first problem stops the reading and is appended to the caller's
 * list with its line. The whole-grid checks index cells by the common width and depth, so they
 * depend on the row and layer sizes having been compared before.
 */
#include "mklevels/source.h"

#include "levelTool/keys.h"

#include <allegro.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace mklevels {

std::string Problem::text() const {
  std::string where = file;
  if (line > 0) where += ":" + std::to_string(line);
  return where + ": " + message;
}

namespace {

// Only the keys a player presses to solve a level: the four steps, the
// action key and the two camera turns. R and ESC would end or restart the
// attempt, which a recorded solution never needs.
bool isSolutionKey(int code) {
  switch (code) {
    case KEY_LEFT: case KEY_UP: case KEY_RIGHT: case KEY_DOWN: case KEY_SPACE: case KEY_Z: case KEY_X:
      return true;
    default:
      return false;
  }
}

std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Dropping the carriage return lets sources with Windows line ends read like the others.
std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> words(const std::string &s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

bool isStairs(char c) { return c == 'n' || c == 'e' || c == 's' || c == 'w'; }
bool isMover(char c) { return c == 'B' || c == 'P'; }

// Why a cell token cannot stand for a cell, or "" when it can.
std::string tokenProblem(const std::string &t) {
  if (t == ".") return "";
  for (char c : t) {
    if (c == 'F')
      return "cell '" + t +
             "': a plain floor cannot be stored in a level record; stand things on a wall (#) in "
             "the layer below";
    if (c == '.') return "cell '" + t + "': '.' stands alone for an empty cell";
    if (c != '#' && c != 'M' && c != 'B' && c != 'P' && !isStairs(c)) {
      std::string shown = std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "?";
      return "cell '" + t + "': unknown object '" + shown +
             "' (known: # wall, M mark, B box, P figure, n e s w stairs, . empty)";
    }
  }
  // The pair rules below are stricter than this limit: above a mark comes a box or the figure,
  // above stairs the figure, and above those nothing. So a token that passes has one or two
  // characters, such as "M", "MB" or "nP", while "BP" and "nB" are refused.
  if (t.size() > 3) return "cell '" + t + "': a cell holds at most three objects";
  for (size_t i = 0; i + 1 < t.size(); i++) {
    const char below = t[i], above = t[i + 1];
    if (below == '#')
      return "cell '" + t + "': a wall fills its cell; put what stands on it in the layer above";
    if (isMover(below))
      return "cell '" + t +
             "': nothing can lie on a box or the figure inside its cell; put it in the layer above";
    if (isStairs(below) && above != 'P')
      return "cell '" + t + "': only the figure can stand on stairs";
    if (below == 'M' && !isMover(above))
      return "cell '" + t + "': only a box or the figure can lie on a mark";
  }
  return "";
}

// True when the object at the top of this token has something to rest on:
// a mark or stairs below it in its own cell, or a wall or a box at the top
// of the cell below.
bool supported(const LevelSource &lv, int x, int y, int z) {
  // Meant for a token with a box or the figure on top. In the bottom layer such a token needs two
  // characters, as there is no cell below. A lone "B" over "#" or "MB" is held; over "M", "." or
  // stairs it is not, since the top character of the cell below decides.
  const std::string &t = lv.cells[z][y][x];
  if (t.size() > 1) return true;  // on a mark or on stairs
  if (z == 0) return false;
  const std::string &below = lv.cells[z - 1][y][x];
  const char top = below.back();
  return top == '#' || top == 'B';
}

std::string cellName(int x, int y, int z) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
}

class Reader {
 public:
  Reader(const std::string &file, LevelSource *lv, std::vector<Problem> *problems,
         bool needSolution)
      : file_(file), lv_(lv), problems_(problems), needSolution_(needSolution) {}

  bool read(const std::string &text);

 private:
  bool fail(int line, const std::string &message) {
    problems_->push_back(Problem{file_, line, message});
    return false;
  }
  bool endLayer(int line);
  bool checkWhole();

  std::string file_;
  LevelSource *lv_;
  std::vector<Problem> *problems_;
  bool needSolution_;
  int heightLine_ = 0;
  int height_ = 0;
  bool inLayer_ = false;
};

// Runs at every keyword line and at the end of the text; outside a layer it does nothing. Layer 0
// fixes the number of rows, and later layers must match it. Clearing inLayer_ means that rows
// after a name, height or solution line are refused until the next layer line.
bool Reader::endLayer(int line) {
  if (!inLayer_) return true;
  inLayer_ = false;
  const int z = static_cast<int>(lv_->cells.size()) - 1;
  const int rows = static_cast<int>(lv_->cells[z].size());
  if (rows == 0) return fail(line, "layer " + std::to_string(z) + " has no rows");
  if (z == 0) {
    lv_->sizeY = rows;
  } else if (rows != lv_->sizeY) {
    return fail(line, "layer " + std::to_string(z) + " has " + std::to_string(rows) +
                          " rows, layer 0 has " + std::to_string(lv_->sizeY));
  }
  return true;
}

bool Reader::read(const std::string &text) {
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    line++;
    // A ';' starts a comment anywhere in the line, inside a name too. Without one, find gives npos
    // and substr keeps the whole line.
    const std::string content = trim(raw.substr(0, raw.find(';')));
    if (content.empty()) continue;
    const std::vector<std::string> w = words(content);
    const std::string &word = w[0];
    if (word == "name") {
      if (!endLayer(line)) return false;
      if (lv_->nameLine) return fail(line, "a second name (the first is on line " +
                                               std::to_string(lv_->nameLine) + ")");
      // Taken from the line rather than from the words, so that spaces inside the name survive.
      lv_->name = trim(content.substr(4));
      lv_->nameLine = line;
      if (lv_->name.empty()) return fail(line, "the name is empty");
      if (lv_->name.size() > static_cast<size_t>(maxNameLength))
        return fail(line, "the name has " + std::to_string(lv_->name.size()) +
                              " characters; a level pack holds at most " +
                              std::to_string(maxNameLength));
      for (unsigned char c : lv_->name)
        if (c < 0x20 || c > 0x7E)
          return fail(line, "the name may only hold printable ASCII characters");
    } else if (word == "height") {
      if (!endLayer(line)) return false;
      if (heightLine_) return fail(line, "a second height");
      char *end = nullptr;
      // end stays null unless there is exactly one argument, so the test of w.size() has to come
      // first in the condition below. "3x" stops at the x and is refused, and "0" is out of range.
      long h = w.size() == 2 ? std::strtol(w[1].c_str(), &end, 10) : 0;
      if (w.size() != 2 || *end != '\0' || h < 1 || h > maxLayers)
        return fail(line, "height needs one number from 1 to " + std::to_string(maxLayers));
      height_ = static_cast<int>(h);
      heightLine_ = line;
    } else if (word == "layer") {
      if (!endLayer(line)) return false;
      // The next layer's number equals the count of layers so far and is compared as text: after
      // two layers "layer 2" is accepted, but "layer 02" is not.
      const std::string expected = std::to_string(lv_->cells.size());
      if (w.size() != 2 || w[1] != expected)
        return fail(line, "layers are given bottom first, one 'layer N' line each: expected 'layer " +
                              expected + "'");
      if (lv_->cells.size() >= static_cast<size_t>(maxLayers))
        return fail(line, "more than " + std::to_string(maxLayers) + " layers");
      lv_->cells.emplace_back();
      lv_->rowLines.emplace_back();
      inLayer_ = true;
    } else if (word == "solution") {
      if (!endLayer(line)) return false;
      // Several solution lines join into one key list. solutionLine keeps the first line, while
      // each key carries its own for the replay's messages.
      if (!lv_->solutionLine) lv_->solutionLine = line;
      for (size_t i = 1; i < w.size(); i++) {
        const int code = solutionKeyCode(w[i]);
        if (code < 0)
          return fail(line, "unknown key '" + w[i] + "' (keys: LEFT UP RIGHT DOWN SPACE Z X)");
        lv_->solution.push_back(SolutionKey{code, upper(w[i]), line});
      }
    } else if (inLayer_) {
      for (const std::string &t : w) {
        std::string why = tokenProblem(t);
        if (!why.empty()) return fail(line, why);
      }
      const int width = static_cast<int>(w.size());
      if (lv_->sizeX == 0) {
        lv_->sizeX = width;
      } else if (width != lv_->sizeX) {
        return fail(line, "this row has " + std::to_string(width) + " cells, the first row has " +
                              std::to_string(lv_->sizeX));
      }
      lv_->cells.back().push_back(w);
      lv_->rowLines.back().push_back(line);
    } else {
      return fail(line, "unexpected '" + word +
                            "': a line is 'name ...', 'height N', 'layer N', 'solution KEY...' or "
                            "a row of a layer");
    }
  }
  // The last layer may have no keyword after it, so the end of the text closes it; a problem is
  // then reported one line past the last.
  if (!endLayer(line + 1)) return false;
  return checkWhole();
}

bool Reader::checkWhole() {
  LevelSource &lv = *lv_;
  if (!lv.nameLine) return fail(0, "no 'name' line");
  if (lv.cells.empty()) return fail(0, "no 'layer 0' with the grid");
  const int layers = static_cast<int>(lv.cells.size());
  if (heightLine_ && height_ < layers)
    return fail(heightLine_, "height " + std::to_string(height_) + " is less than the " +
                                 std::to_string(layers) + " layers given");
  // One free layer above the given ones unless told otherwise, so that
  // whatever the top layer holds can be stood on, climbed onto or lifted.
  lv.sizeZ = heightLine_ ? height_ : layers + 1;
  // Three layers without a height line give a sizeZ of 4. The limit is passed when maxLayers
  // layers are given without a height line, as a given height is at most maxLayers.
  if (lv.sizeZ > maxLayers)
    return fail(lv.rowLines[layers - 1][0],
                std::to_string(layers) + " layers and the free layer above them make " +
                    std::to_string(lv.sizeZ) + "; at most " + std::to_string(maxLayers) +
                    " fit the play area (say 'height " + std::to_string(layers) +
                    "' to leave no free layer)");
  if (lv.sizeX + lv.sizeY > maxGroundSpan)
    return fail(lv.rowLines[0][0], "the grid is " + std::to_string(lv.sizeX) + " x " +
                                       std::to_string(lv.sizeY) +
                                       " cells; width plus depth must be at most " +
                                       std::to_string(maxGroundSpan) + " to fit the play area");

  int figures = 0, marks = 0, covered = 0;
  for (int z = 0; z < layers; z++)
    for (int y = 0; y < lv.sizeY; y++)
      for (int x = 0; x < lv.sizeX; x++) {
        const std::string &t = lv.cells[z][y][x];
        const int line = lv.rowLines[z][y];
        for (char c : t) {
          if (c == 'M') marks++;
          if (c == 'P' && ++figures > 1)
            return fail(line, "a second figure at " + cellName(x, y, z) + "; a level has one");
        }
        // The figure on a mark ("MP") does not count as covering it.
        if (t == "MB") covered++;
        // tokenProblem allows nothing above a box or the figure, so looking at the last character
        // finds each of them.
        if (isMover(t.back()) && !supported(lv, x, y, z))
          return fail(line, std::string(t.back() == 'B' ? "the box" : "the figure") + " at " +
                                cellName(x, y, z) +
                                " floats: it needs a mark or stairs in its cell, or a wall or a box "
                                "below it");
      }
  if (figures == 0) return fail(0, "no figure (P)");
  // This test goes before the next one, where 0 covered of 0 marks would also be equal and give
  // the wrong message. With 3 marks, 2 covered passes both.
  if (marks == 0) return fail(0, "no mark (M): the level would be completed before it starts");
  if (covered == marks)
    return fail(0, "every mark already carries a box: the level would be completed before it starts");
  if (needSolution_ && lv.solution.empty()) return fail(0, "no 'solution' line");
  return true;
}

}  // namespace

int solutionKeyCode(const std::string &name) {
  // The level tool's names, so a solution can be pasted into isobox-tool play.
  const std::string u = upper(name);
  // Spellings with the KEY_ prefix are refused outright, and the code must map back to the very
  // same name, so a key has one accepted spelling apart from case: "left" is taken as LEFT.
  if (u.rfind("KEY_", 0) == 0) return -1;
  int code = levelTool::keyFromName(u);
  if (code < 0 || !isSolutionKey(code) || levelTool::keyName(code) != u) return -1;
  return code;
}

bool readSource(const std::string &file, const std::string &text, LevelSource *level,
                std::vector<Problem> *problems, bool needSolution) {
  // Filled in a local first, so that *level stays as it was when reading fails.
  LevelSource lv;
  lv.file = file;
  Reader reader(file, &lv, problems, needSolution);
  if (!reader.read(text)) return false;
  *level = lv;
  return true;
}

}  // namespace mklevels
