// The resource catalogue: the images, the font and the drawing surface
// that the level objects, the widgets and the play screen draw with, and
// the index constants into its arrays. The start-up (shell/prepare.h) fills
// it from the data files and empties it at the end; nothing here loads
// anything, so that what draws needs no part of the start-up.
#ifndef ISOBOX_RESOURCES_CATALOGUE_H
#define ISOBOX_RESOURCES_CATALOGUE_H

#include <allegro.h>

// Index constants into the catalogue arrays.
extern const int tile_Floor;
extern const int tile_Wall[3];
extern const int tile_Box;
extern const int tile_Mark;
extern const int tile_Stairs[4];
extern const int tile_EditMark;

extern const int buttExit;
extern const int buttReset;
extern const int buttCamAClock;
extern const int buttCamClock;

// The catalogue. Images live inside the loaded datafiles and are never freed
// one by one; gameBackground and sparescreen are bitmaps of their own.
extern bool mousePolling;
extern BITMAP *tile[11];
extern BITMAP *player_sprite[4];
extern BITMAP *buttonSprite[8];
extern BITMAP *gameBackground;
extern BITMAP *mouseSprite;
extern FONT *futuraFont;
extern BITMAP *sparescreen;

// Our own addition beside the seed's catalogue: the look of a box standing
// on a mark ("box_on_mark" of data/marked.dat, a file of its own so that
// the seed's four keep their contents). Null until the start-up loads it;
// a box then looks like any other.
extern BITMAP *boxOnMarkTile;

#endif
