// The level tool's side of the xsb import: one board written as a level
// file. The conversion itself is the game's (levelio/xsbimport.h), which
// also opens a collection for play.
#ifndef ISOBOX_TOOLS_LEVELTOOL_XSBIMPORT_H
#define ISOBOX_TOOLS_LEVELTOOL_XSBIMPORT_H

#include <string>

#include "levelio/xsbimport.h"

namespace levelTool {

using ::packText;
using ::xsbLevelMap;
using ::xsbRecord;

// Writes the record of a board as a level file (output.h). False with
// `why` when the board makes no level or the file cannot be written.
bool writeXsbLevel(const XsbBoard &board, const std::string &fileName, std::string *why);

}  // namespace levelTool

#endif
