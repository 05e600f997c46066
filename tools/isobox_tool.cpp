// isobox-tool: reads, describes and plays isobox levels without a screen,
// for level designers and for tests. It drives the game's own objects and
// turn, so what it prints is what the game would do.
#include "levelTool/commands.h"
#include "shell/standardoutput.h"

int main(int argc, char **argv) { return finishOut("isobox-tool", levelTool::run(argc, argv)); }
