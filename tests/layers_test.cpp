// The layers of docs/architecture.md hold in the code: every #include "..."
// of src/ goes to its own row of the guide's table of layers or to a row
// that row may include, which lies lower; the few places where a lower
// layer reaches up are listed in the guide with the reason, and each of
// them is still made. The guide's two tables are the source of truth: this
// test reads them, so the guide and the code cannot drift apart unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/level_bytes.h"

namespace {

namespace fs = std::filesystem;

// A row of the table of layers: the code it holds (rooms as `src/play/`,
// units as `src/play/attempt`, files as `src/play/game.h`), its layer, and
// the codes of the rows it may include.
struct Row {
  int layer = 0;
  std::vector<std::string> code;
  std::vector<std::string> mayInclude;
};

// An include that crosses the layers, listed in the guide: the file that
// makes it and what it includes, as the #include line writes it.
struct Crossing {
  std::string file, include;
  bool operator<(const Crossing &o) const { return file != o.file ? file < o.file : include < o.include; }
};

struct Guide {
  std::vector<Row> rows;
  std::set<Crossing> crossings;
  std::vector<std::string> faults;  // what could not be read
};

// One #include "..." of a file.
struct Include {
  int line;
  std::string path;
};
using Tree = std::map<std::string, std::vector<Include>>;  // file under src/ -> its includes

std::vector<std::string> cellsOf(const std::string &line) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < line.size(); i++) {
    if (line[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

std::vector<std::string> quoted(const std::string &cell) {
  std::vector<std::string> out;
  static const std::regex code("`([^`]+)`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), code); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// The rows of the first table after the heading, its header and rule left out.
std::vector<std::vector<std::string>> tableAfter(const std::string &text, const std::string &heading) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  bool under = false, inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (!under) {
      under = line == heading;
      continue;
    }
    if (line.rfind("|", 0) == 0) {
      inTable = true;
      rows.push_back(cellsOf(line));
    } else if (inTable || line.rfind("#", 0) == 0) {
      break;
    }
  }
  if (rows.size() >= 2) rows.erase(rows.begin(), rows.begin() + 2);
  else rows.clear();
  return rows;
}

const char *const layersHeading = "## The layers";
const char *const crossingsHeading = "## Where a lower layer reaches up";

// The table of layers: | layer | code | holds | may include |; the table of
// crossings: | file | includes | why |.
Guide readGuide(const std::string &text) {
  Guide g;
  for (const std::vector<std::string> &cells : tableAfter(text, layersHeading)) {
    Row r;
    if (cells.size() != 4 || !(std::istringstream(cells[0]) >> r.layer)) {
      g.faults.push_back("a row of the table of layers that is not | layer | code | holds | may include |");
      continue;
    }
    r.code = quoted(cells[1]);
    r.mayInclude = quoted(cells[3]);
    if (r.code.empty()) g.faults.push_back("a row of layer " + std::to_string(r.layer) + " that names no code");
    g.rows.push_back(r);
  }
  for (const std::vector<std::string> &cells : tableAfter(text, crossingsHeading)) {
    const std::vector<std::string> file = cells.empty() ? std::vector<std::string>() : quoted(cells[0]);
    const std::vector<std::string> include = cells.size() < 2 ? std::vector<std::string>() : quoted(cells[1]);
    if (cells.size() != 3 || file.size() != 1 || include.size() != 1 || cells[2].find_first_not_of(' ') == std::string::npos) {
      g.faults.push_back("a row of the crossings that is not | `file` | `include` | why |");
      continue;
    }
    g.crossings.insert({file[0], include[0]});
  }
  if (g.rows.empty()) g.faults.push_back(std::string("no table of layers under \"") + layersHeading + "\"");
  return g;
}

// How closely a code names a file: 0 not at all, else the more the closer
// (a file itself, then its unit, then the longest room).
size_t closeness(const std::string &code, const std::string &file) {
  if (code == file) return 3000;
  const std::string unit = file.substr(0, file.rfind('.'));
  if (code == unit) return 2000;
  if (!code.empty() && code.back() == '/' && file.rfind(code, 0) == 0) return code.size();
  return 0;
}

// The index of the row that holds a file, -1 for none; and the code of the
// row that matched, for the messages.
int rowOf(const Guide &g, const std::string &file, std::string *matched = nullptr) {
  int best = -1;
  size_t bestCloseness = 0;
  for (size_t i = 0; i < g.rows.size(); i++)
    for (const std::string &code : g.rows[i].code) {
      const size_t c = closeness(code, file);
      if (c > bestCloseness) {
        best = static_cast<int>(i), bestCloseness = c;
        if (matched) *matched = code;
      }
    }
  return best;
}

std::string rowName(const Guide &g, int row) {
  std::string s = "layer " + std::to_string(g.rows[size_t(row)].layer) + " (";
  for (size_t i = 0; i < g.rows[size_t(row)].code.size(); i++) s += (i ? ", " : "") + g.rows[size_t(row)].code[i];
  return s + ")";
}

// Whether row `from` may include row `to` by the table.
bool mayInclude(const Guide &g, int from, int to) {
  if (from == to) return true;
  for (const std::string &code : g.rows[size_t(from)].mayInclude)
    for (const std::string &target : g.rows[size_t(to)].code)
      if (code == target) return true;
  return false;
}

// Everything that is wrong with the guide and the tree together: the table
// itself, files that no row holds, rows that hold nothing, includes that
// break the layers unlisted, and crossings listed that are no longer made.
std::vector<std::string> faultsOf(const Guide &g, const Tree &tree) {
  std::vector<std::string> faults = g.faults;
  // The table: each row may include only codes of other rows, all lower.
  for (size_t i = 0; i < g.rows.size(); i++)
    for (const std::string &code : g.rows[i].mayInclude) {
      bool found = false;
      for (size_t j = 0; j < g.rows.size(); j++)
        if (std::find(g.rows[j].code.begin(), g.rows[j].code.end(), code) != g.rows[j].code.end()) {
          found = true;
          if (g.rows[j].layer >= g.rows[i].layer)
            faults.push_back(rowName(g, int(i)) + " may include " + code + ", which is not below it");
        }
      if (!found) faults.push_back(rowName(g, int(i)) + " may include " + code + ", which no row holds");
    }
  std::set<std::string> used;
  for (const auto &[file, includes] : tree) {
    std::string code;
    const int from = rowOf(g, file, &code);
    if (from < 0) {
      faults.push_back(file + " is in no row of the table of layers: add its room (or unit) there");
      continue;
    }
    used.insert(code);
  }
  for (size_t i = 0; i < g.rows.size(); i++)
    for (const std::string &code : g.rows[i].code)
      if (!used.count(code)) faults.push_back(rowName(g, int(i)) + ": " + code + " holds no file of the tree");

  std::set<Crossing> made;
  for (const auto &[file, includes] : tree) {
    const int from = rowOf(g, file);
    if (from < 0) continue;
    for (const Include &inc : includes) {
      const std::string target = "src/" + inc.path;
      if (!tree.count(target)) {
        faults.push_back(file + ":" + std::to_string(inc.line) + ": \"" + inc.path +
                         "\" is no file of src/ (includes are written relative to src/)");
        continue;
      }
      const int to = rowOf(g, target);
      if (to < 0 || mayInclude(g, from, to)) continue;
      if (g.crossings.count({file, inc.path})) {
        made.insert({file, inc.path});
        continue;
      }
      faults.push_back(file + ":" + std::to_string(inc.line) + " includes \"" + inc.path + "\": " + rowName(g, from) +
                       " may not include " + rowName(g, to));
    }
  }
  for (const Crossing &c : g.crossings)
    if (!made.count(c))
      faults.push_back("the crossing " + c.file + " -> " + c.include +
                       " is listed but no longer made (or breaks no layer): take it out of the list");
  return faults;
}

std::vector<Include> includesOf(const std::string &text) {
  std::vector<Include> out;
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    n++;
    std::smatch m;
    if (std::regex_search(line, m, include)) out.push_back({n, m[1]});
  }
  return out;
}

// Every .h and .cpp below src/ of the source tree, with its includes.
Tree sourceTree() {
  Tree tree;
  const fs::path root = fs::path(ISOBOX_SOURCE_DIR);
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(root / "src")) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    tree[fs::relative(e.path(), root).generic_string()] = includesOf(lvbytes::readFile(e.path().string()));
  }
  return tree;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += "\n  " + l;
  return s;
}

// A small guide and tree in which every kind of fault stands once.
const char *const smallGuide = R"(# A guide

## The layers

| layer | code | holds | may include |
|---:|---|---|---|
| 4 | `src/top/` | the top | `src/low/`, `src/mid/turn` |
| 3 | `src/mid/` | the rest of a room of two layers | `src/mid/turn`, `src/low/` |
| 2 | `src/mid/turn`, `src/mid/state.h` | a unit and a file of that room, lower | `src/low/` |
| 1 | `src/low/` | the bottom | |

## Where a lower layer reaches up

| file | includes | why |
|---|---|---|
| `src/low/back.cpp` | `mid/state.h` | a back-pointer |
| `src/low/gone.cpp` | `top/top.h` | no longer made |
)";

Tree smallTree() {
  return {
      {"src/top/top.h", {}},
      {"src/top/top.cpp", {{1, "top/top.h"}, {2, "mid/turn.h"}, {3, "mid/loop.h"}, {4, "low/back.h"}}},
      {"src/mid/turn.h", {{1, "mid/state.h"}}},
      {"src/mid/turn.cpp", {{1, "mid/turn.h"}, {2, "top/top.h"}}},
      {"src/mid/state.h", {}},
      {"src/mid/loop.h", {{1, "mid/turn.h"}, {2, "low/missing.h"}}},
      {"src/low/back.h", {}},
      {"src/low/back.cpp", {{1, "low/back.h"}, {2, "mid/state.h"}}},
      {"src/other/lost.cpp", {}},
  };
}

TEST(Layers, TheCheckFindsEachKindOfFaultInASmallGuide) {
  const Guide g = readGuide(smallGuide);
  ASSERT_EQ(g.faults, std::vector<std::string>());
  ASSERT_EQ(g.rows.size(), 4u);
  EXPECT_EQ(g.rows[2].code, (std::vector<std::string>{"src/mid/turn", "src/mid/state.h"}));
  EXPECT_EQ(g.rows[0].mayInclude, (std::vector<std::string>{"src/low/", "src/mid/turn"}));

  // The closest code wins: a file, then its unit, then its room.
  EXPECT_EQ(rowOf(g, "src/mid/state.h"), 2);
  EXPECT_EQ(rowOf(g, "src/mid/turn.cpp"), 2);
  EXPECT_EQ(rowOf(g, "src/mid/turnover.cpp"), 1);
  EXPECT_EQ(rowOf(g, "src/low/x.h"), 3);
  EXPECT_EQ(rowOf(g, "src/lowly/x.h"), -1);

  const std::vector<std::string> faults = faultsOf(g, smallTree());
  const std::vector<std::string> expected = {
      "src/other/lost.cpp is in no row of the table of layers: add its room (or unit) there",
      "src/mid/loop.h:2: \"low/missing.h\" is no file of src/ (includes are written relative to src/)",
      "src/mid/turn.cpp:2 includes \"top/top.h\": layer 2 (src/mid/turn, src/mid/state.h) may not include layer 4 "
      "(src/top/)",
      // The top may include the turn unit but not the rest of its room.
      "src/top/top.cpp:3 includes \"mid/loop.h\": layer 4 (src/top/) may not include layer 3 (src/mid/)",
      "the crossing src/low/gone.cpp -> top/top.h is listed but no longer made (or breaks no layer): take it out of "
      "the list",
  };
  EXPECT_EQ(std::set<std::string>(faults.begin(), faults.end()),
            std::set<std::string>(expected.begin(), expected.end()))
      << joined(faults);
}

TEST(Layers, TheTableItselfMustGoDownward) {
  const std::string guide = R"(## The layers

| layer | code | holds | may include |
|---|---|---|---|
| 1 | `src/a/` | | `src/b/` |
| 1 | `src/b/` | | `src/c/` |
| 2 | `src/d/` | | |
| x | `src/e/` | | |

## Where a lower layer reaches up

| file | includes | why |
|---|---|---|
| `src/a/a.cpp` | `b/b.h` | |
)";
  const Guide g = readGuide(guide);
  const std::vector<std::string> faults = faultsOf(g, {{"src/a/a.cpp", {}}, {"src/b/b.h", {}}, {"src/d/d.h", {}}});
  const std::vector<std::string> expected = {
      "a row of the table of layers that is not | layer | code | holds | may include |",
      "a row of the crossings that is not | `file` | `include` | why |",
      "layer 1 (src/a/) may include src/b/, which is not below it",
      "layer 1 (src/b/) may include src/c/, which no row holds",
  };
  EXPECT_EQ(std::set<std::string>(faults.begin(), faults.end()),
            std::set<std::string>(expected.begin(), expected.end()))
      << joined(faults);
}

TEST(Layers, TheCodeKeepsToTheArchitectureGuide) {
  const std::string text = lvbytes::readFile(std::string(ISOBOX_SOURCE_DIR) + "/docs/architecture.md");
  ASSERT_FALSE(text.empty());
  const Guide g = readGuide(text);
  const Tree tree = sourceTree();
  // The tree as it is known to be, so that a walk that found nothing cannot pass.
  ASSERT_TRUE(tree.count("src/play/game.cpp") && tree.count("src/world/level.h") && tree.count("src/shell/main.cpp"));
  EXPECT_GE(g.crossings.size(), 4u) << "the seed's back-pointers to the game are listed";
  const std::vector<std::string> faults = faultsOf(g, tree);
  EXPECT_TRUE(faults.empty()) << "docs/architecture.md and src/ disagree:" << joined(faults);
}

}  // namespace
