#include "sim/pci/PciBus.h"

#include "sim/core/Region.h"

namespace sim {
namespace {

uint16_t Key(uint8_t bus, uint8_t devfn) { return static_cast<uint16_t>(bus << 8 | devfn); }

}  // namespace

PciFunction& PciBus::Add(uint8_t bus, uint8_t devfn, std::unique_ptr<PciFunction> function) {
  PciFunction& added = *function;
  functions_[Key(bus, devfn)] = std::move(function);
  if ((devfn & 7) != 0) {
    if (PciFunction* first = Find(bus, devfn & 0xF8)) first->SetMultiFunction(true);
  } else {
    for (uint8_t fn = 1; fn < 8; ++fn) {
      if (Find(bus, devfn | fn)) added.SetMultiFunction(true);
    }
  }
  return added;
}

PciFunction* PciBus::Find(uint8_t bus, uint8_t devfn) const {
  auto it = functions_.find(Key(bus, devfn));
  return it == functions_.end() ? nullptr : it->second.get();
}

std::vector<std::pair<uint16_t, PciFunction*>> PciBus::Functions() const {
  std::vector<std::pair<uint16_t, PciFunction*>> list;
  for (const auto& [key, function] : functions_) list.emplace_back(key, function.get());
  return list;
}

std::optional<std::vector<const PciBridge*>> PciBus::PathTo(uint8_t bus) const {
  std::vector<const PciBridge*> path;
  uint8_t current = 0;
  while (current != bus) {
    const PciBridge* next = nullptr;
    for (const auto& [key, function] : functions_) {
      if ((key >> 8) != current || !function->IsBridge()) continue;
      const auto* bridge = static_cast<const PciBridge*>(function.get());
      if (bridge->Routes(bus) && bridge->secondary() > current) {
        next = bridge;
        break;
      }
    }
    if (next == nullptr) return std::nullopt;
    path.push_back(next);
    current = next->secondary();
  }
  return path;
}

PciFunction* PciBus::Reachable(uint8_t bus, uint8_t devfn) const {
  PciFunction* function = Find(bus, devfn);
  if (function == nullptr || !PathTo(bus)) return nullptr;
  return function;
}

uint32_t PciBus::ConfigRead(uint8_t bus, uint8_t devfn, uint16_t reg, int width) {
  PciFunction* function = Reachable(bus, devfn);
  const uint32_t value = function ? function->ConfigRead(reg, width) : Ones(width);
  config_log_.Add(Access::Kind::ConfigRead, uint64_t{bus} << 20 | uint64_t{devfn} << 12 | reg, value, width);
  return value;
}

void PciBus::ConfigWrite(uint8_t bus, uint8_t devfn, uint16_t reg, uint32_t value, int width) {
  config_log_.Add(Access::Kind::ConfigWrite, uint64_t{bus} << 20 | uint64_t{devfn} << 12 | reg, value, width);
  if (PciFunction* function = Reachable(bus, devfn)) function->ConfigWrite(reg, value, width);
}

const std::vector<PciBus::Decoder>& PciBus::Decoders() {
  uint64_t version = functions_.size();
  for (const auto& [key, function] : functions_) version += function->version();
  if (version == decoders_version_) return decoders_;
  decoders_.clear();
  for (const auto& [key, function] : functions_) {
    if (auto path = PathTo(static_cast<uint8_t>(key >> 8))) decoders_.push_back({function.get(), std::move(*path)});
  }
  decoders_version_ = version;
  return decoders_;
}

std::optional<PciBus::Claim> PciBus::ClaimMemory(uint64_t address) {
  for (const Decoder& decoder : Decoders()) {
    auto hit = decoder.function->DecodeMemory(address);
    if (!hit) continue;
    bool forwarded = true;
    for (const PciBridge* bridge : decoder.path) forwarded = forwarded && bridge->ForwardsMemory(address);
    if (forwarded) return Claim{decoder.function, hit->first, hit->second};
  }
  return std::nullopt;
}

std::optional<PciBus::Claim> PciBus::ClaimIo(uint16_t port) {
  for (const Decoder& decoder : Decoders()) {
    auto hit = decoder.function->DecodeIo(port);
    if (!hit) continue;
    bool forwarded = true;
    for (const PciBridge* bridge : decoder.path) forwarded = forwarded && bridge->ForwardsIo(port);
    if (forwarded) return Claim{decoder.function, hit->first, hit->second};
  }
  return std::nullopt;
}

std::optional<uint32_t> PciBus::MemoryRead(uint64_t address, int width) {
  auto claim = ClaimMemory(address);
  if (!claim) return std::nullopt;
  return claim->function->BarRead(claim->bar, claim->offset, width);
}

bool PciBus::MemoryWrite(uint64_t address, uint32_t value, int width) {
  auto claim = ClaimMemory(address);
  if (!claim) return false;
  claim->function->BarWrite(claim->bar, claim->offset, value, width);
  return true;
}

std::optional<uint32_t> PciBus::IoRead(uint16_t port, int width) {
  auto claim = ClaimIo(port);
  if (!claim) return std::nullopt;
  return claim->function->BarRead(claim->bar, claim->offset, width);
}

bool PciBus::IoWrite(uint16_t port, uint32_t value, int width) {
  auto claim = ClaimIo(port);
  if (!claim) return false;
  claim->function->BarWrite(claim->bar, claim->offset, value, width);
  return true;
}

}  // namespace sim
