// The solver's memory: a budget every allocation of a search draws on, and
// a compact store of packed states with an open-addressing index.
#ifndef ISOBOX_SOLVER_STORE_H
#define ISOBOX_SOLVER_STORE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace solver {

// Bytes held by a search, against its cap. take() refuses (and takes
// nothing) when the bytes would go beyond the cap. Threads may take and give
// side by side.
class MemoryBudget {
 public:
  explicit MemoryBudget(size_t cap) : cap_(cap) {}
  bool take(size_t bytes);
  void give(size_t bytes);
  // For vectors: accounts a change of capacity after the fact.
  bool resized(size_t before, size_t after) {
    if (after <= before) {
      give(before - after);
      return true;
    }
    return take(after - before);
  }
  size_t used() const { return used_.load(); }
  size_t peak() const { return peak_.load(); }
  size_t cap() const { return cap_; }
  bool exceeded() const { return exceeded_.load(); }

 private:
  size_t cap_;
  std::atomic<size_t> used_{0}, peak_{0};
  std::atomic<bool> exceeded_{false};
};

// States side by side in chunks that never move (so that threads may read
// them while nothing is added), each a key of fixed width followed by a
// payload of fixed width, with an index from keys to state numbers.
class StateStore {
 public:
  // States are kept in chunks of 2^chunkBits states each.
  StateStore(size_t keyWidth, size_t payloadWidth, MemoryBudget *budget, unsigned chunkBits = 14)
      : keyWidth_(keyWidth), width_(keyWidth + payloadWidth), budget_(budget), chunkBits_(chunkBits),
        chunkStates_(size_t(1) << chunkBits) {}
  ~StateStore();
  StateStore(const StateStore &) = delete;
  StateStore &operator=(const StateStore &) = delete;

  uint32_t size() const { return count_; }
  uint8_t *key(uint32_t i) const { return chunks_[i >> chunkBits_].get() + size_t(i & (chunkStates_ - 1)) * width_; }
  uint8_t *payload(uint32_t i) const { return key(i) + keyWidth_; }
  size_t bytes() const { return chunks_.size() * chunkStates_ * width_ + slots_.size() * sizeof(uint64_t); }

  enum Found { OLD, NEW, FULL };
  // Looks the key up and adds it when it is new (its payload zeroed). FULL
  // when there was no memory left for it.
  Found findOrAdd(const uint8_t *k, uint32_t *index) { return findOrAdd(k, hashOf(k), index); }
  // Whether the key is stored, reading only: threads may ask side by side
  // while nothing is added.
  bool has(const uint8_t *k) const;
  // The same, with the key's hash, giving its state.
  bool find(const uint8_t *k, uint32_t h, uint32_t *index) const;
  // The same with the key's hashOf() at hand (threads may work it out
  // beforehand: it reads nothing of the store).
  Found findOrAdd(const uint8_t *k, uint32_t h, uint32_t *index);

  uint32_t hashOf(const uint8_t *k) const { return static_cast<uint32_t>(hash(k)); }

  // Hints that a look-up of a key with hash `h` comes soon: first the
  // index slot it starts at, then (once that is at hand) the state the slot
  // names when its hash is the key's. Look-ups are mostly waits for memory;
  // many of them fetched side by side wait about as long as one.
  void prefetchSlot(uint32_t h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[h & mask_]);
  }
  void prefetchState(uint32_t h) const {
    if (slots_.empty()) return;
    const uint64_t v = slots_[h & mask_];
    if (v == 0 || static_cast<uint32_t>(v >> 32) != h) return;
    const uint8_t *k = key(static_cast<uint32_t>(v) - 1);
    __builtin_prefetch(k);
    __builtin_prefetch(k + width_ - 1);
  }

 private:
  uint64_t hash(const uint8_t *k) const;

  bool grow();

  size_t keyWidth_, width_;
  MemoryBudget *budget_;
  unsigned chunkBits_;
  size_t chunkStates_;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  std::vector<uint64_t> slots_;  // per slot: the key's hash, then its state + 1 (0: free)
  size_t mask_ = 0;
  uint32_t count_ = 0;
};

// States split by their hash among a fixed number of stores, so that
// threads may add states side by side, each to stores of its own. A state's
// number tells its store; how the states are numbered does not depend on
// how many threads add them, only on the order each store sees its keys in.
class ShardedStore {
 public:
  static constexpr unsigned shardBits = 4;
  static constexpr uint32_t shards = 1u << shardBits;

  ShardedStore(size_t keyWidth, size_t payloadWidth, MemoryBudget *budget);

  // The store a key with hash `h` belongs in (the index of each uses the
  // hash's low bits).
  static uint32_t shardOf(uint32_t h) { return h >> (32 - shardBits); }
  uint32_t size() const;
  uint8_t *key(uint32_t i) const { return stores_[i & (shards - 1)]->key(i >> shardBits); }
  uint8_t *payload(uint32_t i) const { return stores_[i & (shards - 1)]->payload(i >> shardBits); }
  uint32_t hashOf(const uint8_t *k) const { return stores_[0]->hashOf(k); }
  // One past the largest state number given so far.
  uint32_t bound() const;
  // As StateStore::findOrAdd(). Calls for keys of different stores may run
  // side by side.
  StateStore::Found findOrAdd(const uint8_t *k, uint32_t h, uint32_t *index);
  StateStore::Found findOrAdd(const uint8_t *k, uint32_t *index) { return findOrAdd(k, hashOf(k), index); }
  void prefetchSlot(uint32_t h) const { stores_[shardOf(h)]->prefetchSlot(h); }
  void prefetchState(uint32_t h) const { stores_[shardOf(h)]->prefetchState(h); }
  // Reading only, as StateStore::find().
  bool find(const uint8_t *k, uint32_t h, uint32_t *index) const {
    const uint32_t shard = shardOf(h);
    uint32_t local = 0;
    if (!stores_[shard]->find(k, h, &local)) return false;
    *index = (local << shardBits) | shard;
    return true;
  }

 private:
  std::vector<std::unique_ptr<StateStore>> stores_;
};

// A state's payload is a packed struct (no padding: its fields side by side
// in their order), read and written whole.
template <typename Payload>
Payload loadPayload(const uint8_t *in) {
  static_assert(std::is_trivially_copyable<Payload>::value, "a payload is plain bytes");
  Payload p;
  std::memcpy(&p, in, sizeof p);
  return p;
}
template <typename Payload>
void storePayload(uint8_t *out, const Payload &p) {
  std::memcpy(out, &p, sizeof p);
}

}  // namespace solver

#endif
