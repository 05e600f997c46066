// The sink that plays through the library's digital sound.
#ifndef ISOBOX_SOUND_ALLEGROSINK_H
#define ISOBOX_SOUND_ALLEGROSINK_H

#include <allegro.h>

#include <functional>
#include <string>

#include "sound/sink.h"

class AllegroSink : public SoundSink {
 public:
  AllegroSink() = default;
  ~AllegroSink() override { close(); }
  AllegroSink(const AllegroSink &) = delete;
  AllegroSink &operator=(const AllegroSink &) = delete;

  // Starts the library's digital sound (after install_timer) with the
  // samples of `sounds`, a loaded data/sounds.dat. Where no sound device
  // can be opened (no card, a headless machine, a virtual display), or a
  // sample is missing, it says so in one line and stays silent; false then.
  bool open(DATAFILE *sounds, const std::function<void(const std::string &line)> &say);
  // Stops every sample and the library's sound, before the data file that
  // holds the samples goes.
  void close();
  void play(const Cue &cue) override;
  // Whether a device plays the cues.
  bool live() const { return live_; }

 private:
  SAMPLE *samples_[effectCount] = {};
  bool live_ = false;
  bool installed_ = false;
};

#endif
