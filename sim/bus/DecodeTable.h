#pragma once
// An address decode worked out in advance: disjoint address ranges, each with
// the target that decodes it. The owner builds it from ranges in order of
// precedence whenever what decodes changes, and uses it for every access
// until then.
//
// An access finds its target in one step: the low part of the address space
// (below 1 << indexed_bits) is cut into chunks of 1 << chunk_bits, and each
// chunk lists the few ranges that reach into it. Addresses above the indexed
// part are found by a binary search.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace sim {

// How the entries of a table decode a range of addresses: no entry reaches
// into it, one entry decodes all of it, or several entries (or one entry
// and a gap) share it.
enum class Coverage { None, One, Several };

template <class Target>
class DecodeTable {
 public:
  struct Entry {
    uint64_t first;
    uint64_t last;  // inclusive, so that a range may end at the top of the space
    Target target;
  };

  DecodeTable(int chunk_bits, int indexed_bits)
      : chunk_bits_(chunk_bits), indexed_bits_(indexed_bits), chunks_(size_t{1} << (indexed_bits - chunk_bits)) {}

  // Where ranges overlap, the one earlier in the list decodes.
  void Build(const std::vector<Entry>& ranges) {
    entries_.clear();
    for (const Entry& range : ranges) {
      for (const Entry& gap : Uncovered(range)) Insert(gap);
    }
    Index();
  }

  const Entry* Find(uint64_t address) const {
    if ((address >> indexed_bits_) == 0) {
      const auto [begin, end] = chunks_[address >> chunk_bits_];
      for (uint32_t i = begin; i < end; ++i) {
        if (Inside(entries_[i], address)) return &entries_[i];
      }
      return nullptr;
    }
    auto it = std::upper_bound(entries_.begin(), entries_.end(), address,
                               [](uint64_t at, const Entry& entry) { return at < entry.first; });
    if (it == entries_.begin() || !Inside(*--it, address)) return nullptr;
    return &*it;
  }

  // How [first, last] is decoded; the entry when one decodes all of it.
  std::pair<Coverage, const Entry*> Cover(uint64_t first, uint64_t last) const {
    auto next = std::upper_bound(entries_.begin(), entries_.end(), first,
                                 [](uint64_t at, const Entry& entry) { return at < entry.first; });
    if (next != entries_.begin() && Inside(*std::prev(next), first)) {
      const Entry& entry = *std::prev(next);
      if (entry.last >= last) return {Coverage::One, &entry};
      return {Coverage::Several, nullptr};
    }
    if (next != entries_.end() && next->first <= last) return {Coverage::Several, nullptr};
    return {Coverage::None, nullptr};
  }

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  static bool Inside(const Entry& entry, uint64_t address) { return address >= entry.first && address <= entry.last; }

  // The parts of a range that no entry decodes yet.
  std::vector<Entry> Uncovered(const Entry& range) const {
    std::vector<Entry> gaps;
    uint64_t cursor = range.first;
    for (const Entry& entry : entries_) {
      if (entry.last < cursor || entry.first > range.last) continue;
      if (entry.first > cursor) gaps.push_back({cursor, entry.first - 1, range.target});
      if (entry.last >= range.last) return gaps;
      cursor = entry.last + 1;
    }
    gaps.push_back({cursor, range.last, range.target});
    return gaps;
  }

  void Insert(const Entry& entry) {
    auto at = std::upper_bound(entries_.begin(), entries_.end(), entry.first,
                               [](uint64_t first, const Entry& e) { return first < e.first; });
    entries_.insert(at, entry);
  }

  // Each chunk: the entries from the first that ends in or after it to the
  // last that starts in or before it.
  void Index() {
    uint32_t begin = 0;
    uint32_t end = 0;
    const auto count = static_cast<uint32_t>(entries_.size());
    for (size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
      const uint64_t first = uint64_t{chunk} << chunk_bits_;
      const uint64_t last = first + ((uint64_t{1} << chunk_bits_) - 1);
      while (begin < count && entries_[begin].last < first) ++begin;
      end = std::max(end, begin);
      while (end < count && entries_[end].first <= last) ++end;
      chunks_[chunk] = {begin, end};
    }
  }

  int chunk_bits_;
  int indexed_bits_;
  std::vector<Entry> entries_;  // sorted by address
  std::vector<std::pair<uint32_t, uint32_t>> chunks_;
};

}  // namespace sim
