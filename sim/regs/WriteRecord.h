#pragma once
// The writes a register model has seen, in order: (register, value) pairs
// for tests that compare a programming sequence. The model owns it. Nothing
// is kept until a test starts the record, and then only the first `limit`
// writes; later ones are only counted, so a program that writes for ever
// costs no memory.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct RegisterWrite {
  uint32_t reg;
  uint32_t value;
  bool operator==(const RegisterWrite&) const = default;
};

class WriteRecord {
 public:
  static constexpr size_t kDefaultLimit = 4096;

  // Starts recording from empty.
  void Start(size_t limit = kDefaultLimit) {
    Clear();
    on_ = true;
    limit_ = limit;
  }
  void Add(uint32_t reg, uint32_t value) {
    if (!on_) return;
    if (writes_.size() < limit_) {
      writes_.push_back({reg, value});
    } else {
      ++dropped_;
    }
  }
  void Clear() {
    writes_.clear();
    dropped_ = 0;
  }
  const std::vector<RegisterWrite>& all() const { return writes_; }
  // Writes seen past the limit.
  uint64_t dropped() const { return dropped_; }

 private:
  bool on_ = false;
  size_t limit_ = 0;
  std::vector<RegisterWrite> writes_;
  uint64_t dropped_ = 0;
};

}  // namespace sim
