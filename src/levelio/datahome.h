// Where the game keeps what belongs to its player, whatever its working
// directory: $XDG_DATA_HOME/isobox, or ~/.local/share/isobox when
// XDG_DATA_HOME is unset, empty or relative (as the base directory rules
// ask). The progress file and the levels made in the editor live there.
#ifndef ISOBOX_LEVELIO_DATAHOME_H
#define ISOBOX_LEVELIO_DATAHOME_H

#include <string>

// The directory for these values of XDG_DATA_HOME and HOME (either may be
// null); empty when neither gives one.
std::string gameDataDirectory(const char *xdgDataHome, const char *home);
// The same for this process's environment.
std::string gameDataDirectory();

#endif
