// The game's sound effects, made in code like the art: short mono clips at
// one sample rate, written into data/sounds.dat and, on request, as WAV
// files to listen to and measure.
#ifndef ISOBOX_MKDATA_SOUNDS_H
#define ISOBOX_MKDATA_SOUNDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

constexpr int kSampleRate = 22050;

struct NamedSound {
  std::string name;
  std::vector<int16_t> pcm;  // signed, mono, kSampleRate a second
};

// In the order the data file holds them: step, push, shove, lift, stairs,
// land, death, cover, uncover, complete, undo, redo, menu_move,
// menu_choose.
std::vector<NamedSound> makeSounds();

// A whole RIFF/WAVE file of the clip: 16-bit PCM, mono.
std::vector<uint8_t> wavBytes(const NamedSound& sound);

}  // namespace mkdata

#endif
