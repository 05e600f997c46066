// Every clip is built from a few voices (tones that glide, filtered noise)
// under simple envelopes. Only additions, multiplications, divisions and
// square roots are used, never the maths library's sine or exponential,
// whose last bits may differ from one library to the next: the same source
// must give the same bytes everywhere.
#include "sounds.h"

#include <algorithm>
#include <cmath>

namespace mkdata {
namespace {

// A sine of the phase given in turns, within about 0.1 % of the real one:
// a parabola through the half-wave, then one step that bends it closer.
double sine(double turns) {
  double x = turns - std::floor(turns);    // 0..1
  x = x < 0.5 ? x * 2.0 : (x - 0.5) * -2.0;  // -1..1 over the two halves
  double y = 4.0 * std::fabs(x) * (1.0 - std::fabs(x));
  y = 0.225 * (y * y - y) + y;
  return x < 0 ? -y : y;
}

// White noise from a fixed seed, -1..1.
class Noise {
 public:
  explicit Noise(uint32_t seed) : s_(seed ? seed : 1) {}
  double next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return double(s_) / 2147483647.5 - 1.0;
  }

 private:
  uint32_t s_;
};

// A one-pole low-pass filter; `amount` 0..1 of the way to the input each
// sample (small: dull, 1: no filtering).
struct LowPass {
  double amount, y = 0;
  double operator()(double x) { return y += amount * (x - y); }
};

// A clip being mixed: `seconds` long, voices added into it.
struct Clip {
  std::vector<double> s;
  explicit Clip(double seconds) : s(size_t(seconds * kSampleRate + 0.5), 0.0) {}
  size_t at(double seconds) const { return std::min(s.size(), size_t(seconds * kSampleRate + 0.5)); }
};

// 1 at the start, falling to 0 at `length` like (1 - t)^power, after a
// short rise that keeps the start from clicking.
double envelope(double t, double length, int power, double rise = 0.003) {
  if (t < 0 || t >= length) return 0;
  double e = 1.0;
  const double left = 1.0 - t / length;
  for (int i = 0; i < power; ++i) e *= left;
  return t < rise ? e * t / rise : e;
}

// A tone from `start` seconds on, gliding from f0 to f1 Hz over `length`,
// with `overtone` of its second harmonic.
void tone(Clip& c, double start, double length, double f0, double f1, double gain, int power, double overtone = 0) {
  double phase = 0;
  for (size_t i = c.at(start); i < c.at(start + length); ++i) {
    const double t = double(i) / kSampleRate - start;
    const double f = f0 + (f1 - f0) * t / length;
    phase += f / kSampleRate;
    c.s[i] += gain * envelope(t, length, power) * (sine(phase) + overtone * sine(2 * phase));
  }
}

// Noise through a low-pass filter, from `start` seconds on; `wobble` Hz
// shakes its loudness (a scrape), 0 for none.
void noise(Clip& c, double start, double length, double gain, double dullness, int power, uint32_t seed,
           double wobble = 0) {
  Noise n(seed);
  LowPass lp{dullness};
  double phase = 0;
  for (size_t i = c.at(start); i < c.at(start + length); ++i) {
    const double t = double(i) / kSampleRate - start;
    phase += wobble / kSampleRate;
    const double shake = wobble > 0 ? 0.6 + 0.4 * sine(phase) : 1.0;
    c.s[i] += gain * envelope(t, length, power) * shake * lp(n.next());
  }
}

// Scales the clip so that its loudest point is `peak` of full scale, and
// makes it 16-bit.
std::vector<int16_t> finished(const Clip& c, double peak) {
  double most = 0;
  for (double v : c.s) most = std::max(most, std::fabs(v));
  const double k = most > 0 ? peak * 32767.0 / most : 0;
  std::vector<int16_t> out(c.s.size());
  for (size_t i = 0; i < c.s.size(); ++i) out[i] = int16_t(std::lround(c.s[i] * k));
  return out;
}

// A voice of a clip: a tone gliding from `from` to `to` Hz with `overtone`
// of its second harmonic, or noise through a low-pass filter (`dullness`)
// whose loudness `wobble` Hz shakes (a scrape; 0 for none).
struct Voice {
  enum Kind { Tone, Hiss } kind;
  double start, length, gain;
  int power;
  double from = 0, to = 0, overtone = 0;
  double dullness = 0, wobble = 0;
  uint32_t seed = 0;
};
Voice toneOf(double start, double length, double from, double to, double gain, int power, double overtone = 0) {
  Voice v{Voice::Tone, start, length, gain, power};
  v.from = from, v.to = to, v.overtone = overtone;
  return v;
}
Voice hissOf(double start, double length, double gain, double dullness, int power, uint32_t seed, double wobble = 0) {
  Voice v{Voice::Hiss, start, length, gain, power};
  v.dullness = dullness, v.seed = seed, v.wobble = wobble;
  return v;
}

struct Recipe {
  const char* name;
  double seconds, peak;  // the clip's length, and its loudest point (of full scale)
  std::vector<Voice> voices;
};

// In the order of the data file.
const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> all = {
      // A footfall: a soft low knock.
      {"step", 0.09, 0.45, {toneOf(0, 0.07, 150, 90, 0.8, 3), hissOf(0, 0.05, 0.5, 0.12, 2, 11)}},
      // Wood dragged over stone, and the figure's step under it.
      {"push", 0.26, 0.6, {hissOf(0, 0.25, 1.0, 0.08, 1, 21, 28), toneOf(0, 0.24, 95, 80, 0.35, 1)}},
      // A quick shove: a short scrape that ends in a knock.
      {"shove", 0.2, 0.6, {hissOf(0, 0.14, 1.0, 0.1, 1, 31, 40), toneOf(0.12, 0.07, 180, 120, 0.7, 3)}},
      // A heave: a breath of effort rising in pitch.
      {"lift", 0.3, 0.55, {toneOf(0, 0.28, 200, 420, 0.6, 1, 0.3), hissOf(0, 0.2, 0.3, 0.2, 2, 41)}},
      // Two taps on wooden treads, the second a little higher.
      {"stairs", 0.2, 0.5,
       {toneOf(0, 0.06, 330, 260, 0.7, 3, 0.4), hissOf(0, 0.03, 0.3, 0.3, 2, 51),
        toneOf(0.09, 0.06, 420, 330, 0.7, 3, 0.4), hissOf(0.09, 0.03, 0.3, 0.3, 2, 52)}},
      // A box hitting the ground: a deep thump with a crack on top. The
      // game plays it louder the further the box fell.
      {"land", 0.32, 0.85, {toneOf(0, 0.3, 90, 45, 1.0, 2), hissOf(0, 0.08, 0.6, 0.25, 2, 61)}},
      // Bob's end: a falling wail.
      {"death", 0.48, 0.6, {toneOf(0, 0.46, 620, 140, 0.8, 1, 0.45), toneOf(0, 0.46, 310, 70, 0.3, 1)}},
      // A box arrives on a mark: a bright chime.
      {"cover", 0.3, 0.5, {toneOf(0, 0.28, 880, 880, 0.6, 2), toneOf(0.03, 0.25, 1320, 1320, 0.45, 2)}},
      // A box leaves its mark: two notes falling, duller.
      {"uncover", 0.25, 0.45, {toneOf(0, 0.11, 660, 660, 0.6, 2), toneOf(0.1, 0.14, 440, 440, 0.6, 2)}},
      // The level is done: a rising arpeggio (C, E, G, C) that rings on.
      {"complete", 1.1, 0.6,
       {toneOf(0, 0.2, 523.25, 523.25, 0.6, 2, 0.25), toneOf(0.12, 0.2, 659.25, 659.25, 0.6, 2, 0.25),
        toneOf(0.24, 0.2, 783.99, 783.99, 0.6, 2, 0.25), toneOf(0.36, 0.72, 1046.5, 1046.5, 0.7, 2, 0.25),
        toneOf(0.36, 0.72, 659.25, 659.25, 0.35, 2)}},
      // Taking back and making again: a short blip down, and the same up.
      {"undo", 0.11, 0.4, {toneOf(0, 0.1, 700, 420, 0.7, 1, 0.2)}},
      {"redo", 0.11, 0.4, {toneOf(0, 0.1, 420, 700, 0.7, 1, 0.2)}},
      // The menu's highlight moves: a tiny tick.
      {"menu_move", 0.05, 0.3, {toneOf(0, 0.04, 1250, 1150, 0.7, 2)}},
      // An entry is chosen: two notes up.
      {"menu_choose", 0.2, 0.45, {toneOf(0, 0.08, 660, 660, 0.6, 1), toneOf(0.07, 0.12, 990, 990, 0.6, 2)}},
  };
  return all;
}

void put16(std::vector<uint8_t>& d, unsigned v) {
  d.push_back(uint8_t(v));
  d.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& d, uint32_t v) {
  put16(d, v & 0xffff);
  put16(d, v >> 16);
}
void tag(std::vector<uint8_t>& d, const char* t) { d.insert(d.end(), t, t + 4); }

}  // namespace

std::vector<NamedSound> makeSounds() {
  std::vector<NamedSound> out;
  for (const Recipe& r : recipes()) {
    Clip c(r.seconds);
    for (const Voice& v : r.voices) {
      if (v.kind == Voice::Tone)
        tone(c, v.start, v.length, v.from, v.to, v.gain, v.power, v.overtone);
      else
        noise(c, v.start, v.length, v.gain, v.dullness, v.power, v.seed, v.wobble);
    }
    out.push_back({r.name, finished(c, r.peak)});
  }
  return out;
}

std::vector<uint8_t> wavBytes(const NamedSound& sound) {
  const uint32_t data = uint32_t(sound.pcm.size() * 2);
  std::vector<uint8_t> d;
  tag(d, "RIFF");
  put32(d, 36 + data);
  tag(d, "WAVE");
  tag(d, "fmt ");
  put32(d, 16);
  put16(d, 1);  // PCM
  put16(d, 1);  // mono
  put32(d, kSampleRate);
  put32(d, kSampleRate * 2);
  put16(d, 2);
  put16(d, 16);
  tag(d, "data");
  put32(d, data);
  for (int16_t v : sound.pcm) put16(d, uint16_t(v));
  return d;
}

}  // namespace mkdata
