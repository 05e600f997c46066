// The solver's memory: a budget every allocation of a search draws on, and
// a compact store of packed states with an open-addressing index.
#ifndef ISOBOX_TOOLS_LEVELTOOL_SOLVER_STORE_H
#define ISOBOX_TOOLS_LEVELTOOL_SOLVER_STORE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace levelTool {
namespace solver {

// Bytes held by a search, against its cap. take() refuses (and takes
// nothing) when the bytes would go beyond the cap.
class MemoryBudget {
 public:
  explicit MemoryBudget(size_t cap) : cap_(cap) {}
  bool take(size_t bytes) {
    if (bytes > cap_ || used_ > cap_ - bytes) {
      exceeded_ = true;
      return false;
    }
    used_ += bytes;
    if (used_ > peak_) peak_ = used_;
    return true;
  }
  void give(size_t bytes) { used_ -= bytes < used_ ? bytes : used_; }
  // For vectors: accounts a change of capacity after the fact.
  bool resized(size_t before, size_t after) {
    if (after <= before) {
      give(before - after);
      return true;
    }
    return take(after - before);
  }
  size_t used() const { return used_; }
  size_t peak() const { return peak_; }
  size_t cap() const { return cap_; }
  bool exceeded() const { return exceeded_; }

 private:
  size_t cap_, used_ = 0, peak_ = 0;
  bool exceeded_ = false;
};

// States side by side in chunks that never move (so that threads may read
// them while nothing is added), each a key of fixed width followed by a
// payload of fixed width, with an index from keys to state numbers.
class StateStore {
 public:
  StateStore(size_t keyWidth, size_t payloadWidth, MemoryBudget *budget)
      : keyWidth_(keyWidth), width_(keyWidth + payloadWidth), budget_(budget) {}
  ~StateStore() {
    budget_->give(chunks_.size() * chunkStates * width_ + slots_.size() * sizeof(uint32_t));
  }
  StateStore(const StateStore &) = delete;
  StateStore &operator=(const StateStore &) = delete;

  uint32_t size() const { return count_; }
  uint8_t *key(uint32_t i) const { return chunks_[i >> chunkBits].get() + size_t(i & (chunkStates - 1)) * width_; }
  uint8_t *payload(uint32_t i) const { return key(i) + keyWidth_; }
  size_t bytes() const { return chunks_.size() * chunkStates * width_ + slots_.size() * sizeof(uint32_t); }

  enum Found { OLD, NEW, FULL };
  // Looks the key up and adds it when it is new (its payload zeroed). FULL
  // when there was no memory left for it.
  Found findOrAdd(const uint8_t *k, uint32_t *index) { return findOrAdd(k, hashOf(k), index); }
  // The same with the key's hashOf() at hand (threads may work it out
  // beforehand: it reads nothing of the store).
  Found findOrAdd(const uint8_t *k, uint32_t h, uint32_t *index) {
    if (slots_.empty() && !grow()) return FULL;
    size_t s = h & mask_;
    for (;;) {
      const uint32_t v = slots_[s];
      if (v == 0) break;
      if (std::memcmp(key(v - 1), k, keyWidth_) == 0) {
        *index = v - 1;
        return OLD;
      }
      s = (s + 1) & mask_;
    }
    if (count_ == 0xFFFFFFF0u) return FULL;
    // Kept at most half full: probes stay short.
    if ((size_t(count_) + 1) * 2 > slots_.size()) {
      if (!grow()) return FULL;
      s = h & mask_;
      while (slots_[s]) s = (s + 1) & mask_;
    }
    if ((count_ & (chunkStates - 1)) == 0 && (count_ >> chunkBits) >= chunks_.size()) {
      if (!budget_->take(chunkStates * width_)) return FULL;
      chunks_.emplace_back(new uint8_t[chunkStates * width_]);
    }
    const uint32_t i = count_++;
    std::memcpy(key(i), k, keyWidth_);
    std::memset(payload(i), 0, width_ - keyWidth_);
    slots_[s] = i + 1;
    *index = i;
    return NEW;
  }

  static const unsigned chunkBits = 14;
  static const size_t chunkStates = size_t(1) << chunkBits;

  uint32_t hashOf(const uint8_t *k) const { return static_cast<uint32_t>(hash(k)); }

 private:
  uint64_t hash(const uint8_t *k) const {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 8 <= keyWidth_; i += 8) {
      uint64_t w;
      std::memcpy(&w, k + i, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    for (; i < keyWidth_; i++) h = (h ^ k[i]) * 0x100000001B3ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
  }

  bool grow() {
    const size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
    if (!budget_->take(size * sizeof(uint32_t))) return false;
    std::vector<uint32_t> bigger(size, 0);
    const size_t mask = size - 1;
    for (uint32_t v : slots_) {
      if (!v) continue;
      size_t s = hashOf(key(v - 1)) & mask;
      while (bigger[s]) s = (s + 1) & mask;
      bigger[s] = v;
    }
    budget_->give(slots_.size() * sizeof(uint32_t));
    slots_.swap(bigger);
    mask_ = mask;
    return true;
  }

  size_t keyWidth_, width_;
  MemoryBudget *budget_;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  std::vector<uint32_t> slots_;
  size_t mask_ = 0;
  uint32_t count_ = 0;
};

}  // namespace solver
}  // namespace levelTool

#endif
