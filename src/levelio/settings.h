// The player's choices kept from one run to the next: whether the game
// moves (animation) and whether it sounds.
//
// The file is plain text, written whole whenever a choice changes:
//
//   isobox settings 1
//   animation<TAB>on
//   sound<TAB>off
//
// After the first line, one line per choice, its name and "on" or "off"
// between a tab, every line ended by a newline; a choice may be left out
// (it then has its default, on) but not given twice. Anything else makes
// the file damaged: it is then left exactly as it is, never read half and
// never written over, and the run plays with the defaults.
//
// The command line's choices for one run (--mute) are never kept here.
#ifndef ISOBOX_LEVELIO_SETTINGS_H
#define ISOBOX_LEVELIO_SETTINGS_H

#include <functional>
#include <string>

struct Choices {
  bool animation = true;
  bool sound = true;
  bool operator==(const Choices &o) const { return animation == o.animation && sound == o.sound; }
};

class SettingsFile {
 public:
  // "$XDG_CONFIG_HOME/isobox/settings", or "$HOME/.config/isobox/settings"
  // when XDG_CONFIG_HOME is unset, empty or relative; empty when there is
  // no HOME either.
  static std::string defaultPath(const char *xdgConfigHome, const char *home);
  static std::string defaultPath();

  // The choices the file holds: the defaults when there is none. A file
  // that cannot be read or is damaged, or no path, is said in one line;
  // the choices are then the defaults, and save() writes nothing this run,
  // so that the file stays as it was. False when a line was said.
  bool load(const std::string &path);
  // Writes `choices` whole (a new file renamed over the old). False when
  // nothing is kept on disk; the first failure of a run is said in one line.
  bool save();

  Choices choices;
  // Where the lines go: standard error unless a test catches them.
  std::function<void(const std::string &line)> say;

  const std::string &path() const { return path_; }
  bool keepsOnDisk() const { return keep_; }

  // The text of a file holding `c`, and the reading of one: false, with
  // `why`, when it is damaged.
  static std::string text(const Choices &c);
  static bool parse(const std::string &text, Choices *c, std::string *why);

 private:
  bool complain(const std::string &line);

  std::string path_;
  bool keep_ = false;
  bool saveFailed_ = false;
};

#endif
