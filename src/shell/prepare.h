// Start-up, the resource catalogue and shutdown.
#ifndef ISOBOX_SHELL_PREPARE_H
#define ISOBOX_SHELL_PREPARE_H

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
extern DATAFILE *tiles_df;
extern DATAFILE *ply_df;
extern DATAFILE *backs_df;
extern DATAFILE *fonts_df;
extern BITMAP *tile[11];
extern BITMAP *player_sprite[4];
extern BITMAP *buttonSprite[8];
extern BITMAP *gameBackground;
extern BITMAP *mouseSprite;
extern FONT *futuraFont;
extern BITMAP *sparescreen;

#endif
