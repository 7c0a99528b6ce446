#pragma once
// The bus-bridge chip of qel_pontil boards as the adapter's register file
// sees it: an index register (0xA0) and a data register (0xA4) over the
// bridge's own 32-bit registers. Index 0 holds its signature byte 0x5A, index
// 0xC0 carries the board's strap pins in bits 11-12 (read-only), every other
// index stores what is written. Models behind the bridge (the serial-ROM
// engine at indexes 0x1C0 and 0x1C4) claim their indexes; the part model
// that sits behind the bridge owns it and attaches it to the register file.

#include <cstdint>
#include <functional>
#include <map>

#include "sim/regs/RegisterFile.h"

namespace sim {

class PontilBridge {
 public:
  static constexpr uint32_t kIndexRegister = 0xA0;
  static constexpr uint32_t kDataRegister = 0xA4;
  static constexpr uint32_t kSignatureIndex = 0x00;
  static constexpr uint32_t kSignature = 0x5A;
  static constexpr uint32_t kStrapIndex = 0xC0;
  static constexpr uint32_t kStrapShift = 11;
  static constexpr uint32_t kStrapMask = 0x3;

  struct IndexOps {
    std::function<uint32_t()> read;
    std::function<void(uint32_t value)> write;
  };

  explicit PontilBridge(uint32_t straps) : straps_(straps & kStrapMask) {}

  void Attach(RegisterFile& registers);
  void ClaimIndex(uint32_t index, IndexOps ops) { claims_[index] = std::move(ops); }

  uint32_t index() const { return index_; }
  // The bridge register at an index, as the data register would read it.
  uint32_t Read(uint32_t index);
  void Write(uint32_t index, uint32_t value);

 private:
  uint32_t straps_;
  uint32_t index_ = 0;
  std::map<uint32_t, uint32_t> stored_;
  std::map<uint32_t, IndexOps> claims_;
};

}  // namespace sim
