/*
 * Checks that the bridge, attached to a register file, serves an index/data register pair: index 0
 * keeps signature 0x5A in its low byte and index 0xC0 keeps the constructor's strap value in bits
 * 11–12 whatever is written, other indexes store data, and ClaimIndex hands an index's reads and
 * writes to a getter and setter.
 */
#include "sim/engines/PontilBridge.h"

#include <gtest/gtest.h>

namespace {

using sim::PontilBridge;

// The index stays selected after the read, so a later data write goes to the same index.
uint32_t ReadIndexed(sim::RegisterFile& r, uint32_t index) {
  r.Write(PontilBridge::kIndexRegister, index, 4);
  return r.Read(PontilBridge::kDataRegister, 4);
}

TEST(PontilBridge, AnswersSignatureAndStrapsThroughTheIndexPair) {
  sim::RegisterFile registers;
  PontilBridge bridge(0x2);
  bridge.Attach(registers);

  // The signature byte and the straps keep their bits whatever is written.
  registers.Write(PontilBridge::kIndexRegister, 0, 4);
  registers.Write(PontilBridge::kDataRegister, 0xFFFFFF00, 4);
  EXPECT_EQ(ReadIndexed(registers, 0) & 0xFF, 0x5Au);
  EXPECT_EQ((ReadIndexed(registers, 0xC0) >> 11) & 0x3, 0x2u);
  // The index is still 0xC0 here, so this zero targets the straps.
  registers.Write(PontilBridge::kDataRegister, 0, 4);
  EXPECT_EQ((ReadIndexed(registers, 0xC0) >> 11) & 0x3, 0x2u);

  // Other indexes store; a byte write to the data register changes one lane.
  registers.Write(PontilBridge::kIndexRegister, 0x70, 4);
  registers.Write(PontilBridge::kDataRegister, 0x12345677, 4);
  registers.Write(PontilBridge::kDataRegister + 1, 0xAB, 1);
  EXPECT_EQ(ReadIndexed(registers, 0x70), 0x1234AB77u);
  EXPECT_EQ(registers.Read(PontilBridge::kIndexRegister, 4), 0x70u);
}

TEST(PontilBridge, ClaimedIndexesReachTheirModel) {
  sim::RegisterFile registers;
  PontilBridge bridge(0);
  bridge.Attach(registers);
  uint32_t control = 0x400;
  bridge.ClaimIndex(0x1C0, {[&] { return control | 1; }, [&](uint32_t v) { control = v; }});
  registers.Write(PontilBridge::kIndexRegister, 0x1C0, 4);
  registers.Write(PontilBridge::kDataRegister, 0x9000010, 4);
  EXPECT_EQ(control, 0x9000010u);
  EXPECT_EQ(registers.Read(PontilBridge::kDataRegister, 4), 0x9000011u);
}

}  // namespace
