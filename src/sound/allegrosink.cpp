#include "sound/allegrosink.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// The library's sound drivers below it (ALSA's above all) write their own
// complaints straight to standard error while the library looks for a
// device, several lines of them on a machine without one; the player is
// told once, in our words, instead.
int quietly(const std::function<int()> &call) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  const int result = call();
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    ::close(saved);
  }
  if (null >= 0) ::close(null);
  return result;
}

// The library's ALSA sound driver, a module the library loads, keeps a few
// allocations that only the module's own variables point to, and the
// library unloads its modules at exit: what the driver held then looks lost
// to a leak checker (48 bytes, once). Kept loaded to the end, it stays
// reachable.
void keepTheSoundDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *) {
        const char *name = info->dlpi_name;
        if (name && std::strstr(name, "/allegro/") && std::strstr(name, "/alleg-alsadigi"))
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace

bool AllegroSink::open(DATAFILE *sounds, const std::function<void(const std::string &)> &say) {
  close();
  for (int i = 0; i < effectCount; i++) {
    DATAFILE *o = sounds ? find_datafile_object(sounds, effectNames()[i]) : nullptr;
    samples_[i] = o && o->type == DAT_SAMPLE ? static_cast<SAMPLE *>(o->dat) : nullptr;
    if (!samples_[i]) {
      say(std::string("the sound \"") + effectNames()[i] + "\" is missing: the game plays without sound");
      return false;
    }
  }
  // With no device the library settles for its silent driver and calls
  // that a success.
  const int installed = quietly([] { return install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr); });
  installed_ = installed == 0;
  keepTheSoundDriverLoaded();
  if (installed != 0 || !digi_driver || digi_driver->id == DIGI_NONE) {
    const std::string why = allegro_error[0] ? std::string(" (") + allegro_error + ")" : std::string();
    say("no sound device can be opened" + why + ": the game plays without sound");
    return false;
  }
  live_ = true;
  return true;
}

void AllegroSink::close() {
  if (live_)
    for (SAMPLE *s : samples_) stop_sample(s);
  // Left to the library's exit, its sound drivers lose what they hold.
  if (installed_) remove_sound();
  live_ = installed_ = false;
}

void AllegroSink::play(const Cue &cue) {
  if (!live_) return;
  const int i = static_cast<int>(cue.effect);
  if (i < 0 || i >= effectCount || cue.volume <= 0) return;
  play_sample(samples_[i], cue.volume > 255 ? 255 : cue.volume, 128, 1000, 0);
}
