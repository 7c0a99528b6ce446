#pragma once
// The writes a register model has seen, in order: (register, value) pairs
// for tests that compare a programming sequence. The model owns it.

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
  void Add(uint32_t reg, uint32_t value) { writes_.push_back({reg, value}); }
  void Clear() { writes_.clear(); }
  const std::vector<RegisterWrite>& all() const { return writes_; }

 private:
  std::vector<RegisterWrite> writes_;
};

}  // namespace sim
