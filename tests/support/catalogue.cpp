/*
 * Loads the data files by relative path from inside the source tree, so it changes the working
 * directory for the loads and restores it even when one fails. A static holds the first result,
 * which later calls get whatever directory they pass.
 */
#include "support/catalogue.h"

#include <allegro.h>
#include <unistd.h>

#include "shell/prepare.h"
#include "support/level_bytes.h"

namespace testart {

bool catalogueLoaded(const std::string &sourceDir) {
  static const bool loaded = [&] {
    lvbytes::startHeadless();
    // load_datafile converts pictures to the depth in force, so this precedes the loads.
    set_color_depth(32);
    char old[4096];
    if (!getcwd(old, sizeof old) || chdir(sourceDir.c_str()) != 0) return false;
    tiles_df = load_datafile("data/maintiles.dat");
    ply_df = load_datafile("data/player.dat");
    fonts_df = load_datafile("data/fonts.dat");
    bool ok = tiles_df && ply_df && fonts_df;
    if (ok) {
      get_tiles();
      get_player();
      get_backs();
      get_fonts();
      get_additions();
      sparescreen = create_bitmap(640, 480);
    }
    if (chdir(old) != 0) return false;
    return ok && sparescreen != nullptr;
  }();
  return loaded;
}

}  // namespace testart
