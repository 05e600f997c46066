/*
 * Stores a search's states and refuses growth beyond a byte cap. A look-up probes the slot table
 * from the hash's low bits and compares whole keys only where the stored hash agrees; a new state
 * takes the next number and a place in a chunk. Tables and chunks are charged to the budget before
 * they are allocated, so a refusal surfaces as FULL. The sharded store picks one of its stores by
 * the hash's top bits, and all of them draw on the same budget.
 */
#include "solver/store.h"

#include <algorithm>
#include <cstring>

namespace solver {

bool MemoryBudget::take(size_t bytes) {
  size_t used = used_.load();
  do {
    // Compared by subtraction so that no sum can overflow; the first test keeps `cap_ - bytes`
    // from wrapping. With a cap of 100 and 80 used, 30 more are refused because 80 > 70.
    if (bytes > cap_ || used > cap_ - bytes) {
      exceeded_ = true;
      return false;
    }
  } while (!used_.compare_exchange_weak(used, used + bytes));
  const size_t now = used + bytes;
  size_t peak = peak_.load();
  while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
  }
  return true;
}

void MemoryBudget::give(size_t bytes) {
  size_t used = used_.load();
  // Stops at zero instead of wrapping when more is given back than is held.
  while (!used_.compare_exchange_weak(used, used - (bytes < used ? bytes : used))) {
  }
}

StateStore::~StateStore() {
  budget_->give(chunks_.size() * chunkStates_ * width_ + slots_.size() * sizeof(uint64_t));
}

bool StateStore::has(const uint8_t *k) const {
  uint32_t index = 0;
  return find(k, hashOf(k), &index);
}

bool StateStore::find(const uint8_t *k, uint32_t h, uint32_t *index) const {
  if (slots_.empty()) return false;
  // Ends at a free slot at the latest, since findOrAdd() keeps the table at most half full.
  for (size_t s = h & mask_;; s = (s + 1) & mask_) {
    const uint64_t v = slots_[s];
    if (v == 0) return false;
    if (static_cast<uint32_t>(v >> 32) == h && std::memcmp(key(static_cast<uint32_t>(v) - 1), k, keyWidth_) == 0) {
      *index = static_cast<uint32_t>(v) - 1;
      return true;
    }
  }
}

StateStore::Found StateStore::findOrAdd(const uint8_t *k, uint32_t h, uint32_t *index) {
  if (slots_.empty() && !grow()) return FULL;
  size_t s = h & mask_;
  for (;;) {
    const uint64_t v = slots_[s];
    if (v == 0) break;
    // The hash beside the index spares reading the keys of other states.
    if (static_cast<uint32_t>(v >> 32) == h && std::memcmp(key(static_cast<uint32_t>(v) - 1), k, keyWidth_) == 0) {
      *index = static_cast<uint32_t>(v) - 1;
      return OLD;
    }
    s = (s + 1) & mask_;
  }
  // Keeps the state number plus one within the slot's low 32 bits and never zero, as a zero slot
  // means free.
  if (count_ == 0xFFFFFFF0u) return FULL;
  // Kept at most half full: probes stay short.
  if ((size_t(count_) + 1) * 2 > slots_.size()) {
    // A bigger table has another mask, so the slot found above no longer holds; the key is known
    // to be new, so the first free slot will do. With 1024 slots, the 513th state brings this on.
    if (!grow()) return FULL;
    s = h & mask_;
    while (slots_[s]) s = (s + 1) & mask_;
  }
  if ((count_ & (chunkStates_ - 1)) == 0 && (count_ >> chunkBits_) >= chunks_.size()) {
    if (!budget_->take(chunkStates_ * width_)) return FULL;
    chunks_.emplace_back(new uint8_t[chunkStates_ * width_]);
  }
  const uint32_t i = count_++;
  std::memcpy(key(i), k, keyWidth_);
  std::memset(payload(i), 0, width_ - keyWidth_);
  slots_[s] = (uint64_t(h) << 32) | (i + 1);
  *index = i;
  return NEW;
}

uint64_t StateStore::hash(const uint8_t *k) const {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  for (; i + 8 <= keyWidth_; i += 8) {
    uint64_t w;
    std::memcpy(&w, k + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  for (; i < keyWidth_; i++) h = (h ^ k[i]) * 0x100000001B3ull;
  // Folds the high bits down, because hashOf() keeps only the low 32.
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

bool StateStore::grow() {
  const size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
  // Both tables are charged while the slots move over: going from 1024 to 2048 slots needs 16384
  // bytes of room beside the 8192 held.
  if (!budget_->take(size * sizeof(uint64_t))) return false;
  std::vector<uint64_t> bigger(size, 0);
  const size_t mask = size - 1;
  for (uint64_t v : slots_) {
    if (!v) continue;
    size_t s = static_cast<uint32_t>(v >> 32) & mask;
    while (bigger[s]) s = (s + 1) & mask;
    bigger[s] = v;
  }
  budget_->give(slots_.size() * sizeof(uint64_t));
  slots_.swap(bigger);
  mask_ = mask;
  return true;
}

ShardedStore::ShardedStore(size_t keyWidth, size_t payloadWidth, MemoryBudget *budget) {
  // Smaller chunks than one store's: a small search must not hold a big
  // chunk in every store.
  for (uint32_t i = 0; i < shards; i++) stores_.emplace_back(new StateStore(keyWidth, payloadWidth, budget, 10));
}

uint32_t ShardedStore::size() const {
  uint32_t n = 0;
  for (const auto &s : stores_) n += s->size();
  return n;
}

// Numbers have gaps when the stores fill unevenly, so this can exceed size(): two states in store
// 3 alone are numbered 3 and 19, which gives 20.
uint32_t ShardedStore::bound() const {
  uint32_t most = 0;
  for (uint32_t i = 0; i < shards; i++)
    if (stores_[i]->size()) most = std::max(most, ((stores_[i]->size() - 1) << shardBits) + i + 1);
  return most;
}

// `*index` names a state only after OLD or NEW: state 2 of store 5 becomes (2 << 4) | 5 = 37.
StateStore::Found ShardedStore::findOrAdd(const uint8_t *k, uint32_t h, uint32_t *index) {
  const uint32_t shard = shardOf(h);
  StateStore &s = *stores_[shard];
  // The numbers of every store fit in 32 bits, short of the searches'
  // "no state".
  if (s.size() >= (0xFFFFFFF0u >> shardBits) && !s.has(k)) return StateStore::FULL;
  uint32_t local = 0;
  const StateStore::Found f = s.findOrAdd(k, h, &local);
  *index = (local << shardBits) | shard;
  return f;
}

}  // namespace solver
