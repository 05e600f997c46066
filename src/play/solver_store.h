// The solver's memory: a budget every allocation of a search draws on, and
// a compact store of packed states with an open-addressing index.
#ifndef ISOBOX_PLAY_SOLVER_STORE_H
#define ISOBOX_PLAY_SOLVER_STORE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace solver {

// Bytes held by a search, against its cap. take() refuses (and takes
// nothing) when the bytes would go beyond the cap.
class MemoryBudget {
 public:
  explicit MemoryBudget(size_t cap) : cap_(cap) {}
  bool take(size_t bytes);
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
  ~StateStore();
  StateStore(const StateStore &) = delete;
  StateStore &operator=(const StateStore &) = delete;

  uint32_t size() const { return count_; }
  uint8_t *key(uint32_t i) const { return chunks_[i >> chunkBits].get() + size_t(i & (chunkStates - 1)) * width_; }
  uint8_t *payload(uint32_t i) const { return key(i) + keyWidth_; }
  size_t bytes() const { return chunks_.size() * chunkStates * width_ + slots_.size() * sizeof(uint64_t); }

  enum Found { OLD, NEW, FULL };
  // Looks the key up and adds it when it is new (its payload zeroed). FULL
  // when there was no memory left for it.
  Found findOrAdd(const uint8_t *k, uint32_t *index) { return findOrAdd(k, hashOf(k), index); }
  // Whether the key is stored, reading only: threads may ask side by side
  // while nothing is added.
  bool has(const uint8_t *k) const;
  // The same with the key's hashOf() at hand (threads may work it out
  // beforehand: it reads nothing of the store).
  Found findOrAdd(const uint8_t *k, uint32_t h, uint32_t *index);

  static const unsigned chunkBits = 14;
  static const size_t chunkStates = size_t(1) << chunkBits;

  uint32_t hashOf(const uint8_t *k) const { return static_cast<uint32_t>(hash(k)); }

 private:
  uint64_t hash(const uint8_t *k) const;

  bool grow();

  size_t keyWidth_, width_;
  MemoryBudget *budget_;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  std::vector<uint64_t> slots_;  // per slot: the key's hash, then its state + 1 (0: free)
  size_t mask_ = 0;
  uint32_t count_ = 0;
};

}  // namespace solver

#endif
