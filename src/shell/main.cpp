#include <allegro.h>
#include <cstdio>

// Placeholder entry until the play loop lands.
int main(int, char **) {
  std::printf("isobox: the game is not playable yet; see README.md\n");
  return 0;
}
END_OF_MAIN()
