#pragma once
// A record of bus accesses, kept on request so that tests can see what the
// program did to the machine.

#include <cstdint>
#include <vector>

namespace sim {

struct Access {
  enum class Kind { PortRead, PortWrite, MemoryRead, MemoryWrite, ConfigRead, ConfigWrite };
  Kind kind;
  uint64_t address;  // port, physical address, or bus << 16 | devfn << 8 ... (see PciBus)
  uint32_t value;
  int width;
};

class AccessLog {
 public:
  void Enable(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  void Add(Access::Kind kind, uint64_t address, uint32_t value, int width) {
    if (enabled_) [[unlikely]] Append({kind, address, value, width});
  }
  const std::vector<Access>& entries() const { return entries_; }
  void Clear() { entries_.clear(); }

 private:
  // Kept apart from Add, so that an access with the log off stays small.
  [[gnu::noinline]] void Append(const Access& access) { entries_.push_back(access); }

  bool enabled_ = false;
  std::vector<Access> entries_;
};

}  // namespace sim
