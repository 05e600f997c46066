/*
 * Defines the shared drawing globals and their index constants; the pointers start null until the
 * start-up fills them.
 */
#include "resources/catalogue.h"

const int tile_Floor = 0;
const int tile_Wall[3] = {1, 2, 3};
const int tile_Box = 4;
const int tile_Mark = 5;
const int tile_Stairs[4] = {6, 7, 8, 9};
const int tile_EditMark = 10;

const int buttExit = 0;
const int buttReset = 1;
const int buttCamAClock = 2;
const int buttCamClock = 3;

bool mousePolling = false;
// The tile indices run from 0 to 10, filling this array.
BITMAP *tile[11] = {};
BITMAP *player_sprite[4] = {};
BITMAP *buttonSprite[8] = {};
BITMAP *gameBackground = nullptr;
BITMAP *mouseSprite = nullptr;
FONT *futuraFont = nullptr;
BITMAP *sparescreen = nullptr;
BITMAP *boxOnMarkTile = nullptr;
