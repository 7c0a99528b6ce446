#pragma once
// The DPMI host's physical address mapping service, with accounting (every
// mapping made, every one released) and refusal on demand.

#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace sim {

class DpmiHost {
 public:
  struct Mapping {
    uint64_t physical;
    uint32_t size;
  };

  std::optional<uint32_t> Map(uint64_t physical, uint32_t size);
  bool Unmap(uint32_t linear);

  // Refusals: every mapping that covers one of these addresses, every
  // mapping while refuse_all is set, and the next n mappings.
  void RefuseAddress(uint64_t physical) { refused_.insert(physical); }
  void RefuseAll(bool on) { refuse_all_ = on; }
  void RefuseNext(int n) { refuse_next_ = n; }

  size_t active() const { return live_.size(); }
  size_t made() const { return made_; }
  size_t refused() const { return refused_count_; }
  const std::map<uint32_t, Mapping>& live() const { return live_; }

 private:
  bool Refuses(uint64_t physical, uint32_t size);

  std::map<uint32_t, Mapping> live_;
  std::set<uint64_t> refused_;
  bool refuse_all_ = false;
  int refuse_next_ = 0;
  uint32_t next_linear_ = 0x40000000;
  size_t made_ = 0;
  size_t refused_count_ = 0;
};

}  // namespace sim
