/*
 * Pins the catalogue's tile and button indices to literal numbers, so that renumbering one of
 * those checked fails here.
 */
#include <gtest/gtest.h>
#include "shell/prepare.h"

TEST(Catalogue, IndexConstants) {
  EXPECT_EQ(tile_Floor, 0);
  EXPECT_EQ(tile_Wall[0], 1);
  EXPECT_EQ(tile_Wall[2], 3);
  EXPECT_EQ(tile_Box, 4);
  EXPECT_EQ(tile_Mark, 5);
  EXPECT_EQ(tile_Stairs[0], 6);
  EXPECT_EQ(tile_Stairs[3], 9);
  EXPECT_EQ(tile_EditMark, 10);
  EXPECT_EQ(buttExit, 0);
  EXPECT_EQ(buttReset, 1);
  EXPECT_EQ(buttCamAClock, 2);
  EXPECT_EQ(buttCamClock, 3);
}
