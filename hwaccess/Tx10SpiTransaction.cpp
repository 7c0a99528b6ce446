/*
 * Runs one command on the TX10 ROM_SW engine through the caller's register access. The transaction
 * clears the status and gives up if it stays set. It then packs the command and the out bytes into
 * words, starts the transfer, and polls the status under a tick limit. Finally it clears the
 * status and unpacks the in bytes.
 */
#include "hwaccess/Tx10SpiTransaction.h"

#include "platform/Platform.h"

namespace hwaccess {
namespace {

constexpr uint32_t kReadTransfer = 0x40000;
constexpr uint32_t kLengthShift = 16;
constexpr uint32_t kCommandShift[kTx10MaxCommandBytes] = {0, 24, 16, 8};

}  // namespace

bool Tx10EngineTakes(uint32_t commandLength, uint32_t outLength, uint32_t inLength) {
  return commandLength != 0 && commandLength <= kTx10MaxCommandBytes && outLength <= kTx10MaxDataBytes &&
         inLength <= kTx10MaxDataBytes;
}

Tx10Result RunTx10Transaction(Tx10Registers& registers, std::span<const uint8_t> command,
                              std::span<const uint8_t> out, std::span<uint8_t> in, bool compare,
                              uint32_t timeoutTicks) {
  Tx10Result result;
  registers.WriteRegister(mmROM_SW_STATUS, 0);
  result.status = registers.ReadRegister(mmROM_SW_STATUS);
  if (result.status != 0) {
    result.outcome = Tx10Result::Outcome::StatusNotCleared;
    return result;
  }
  uint32_t word = 0;
  for (size_t i = 0; i < command.size(); ++i) word |= uint32_t{command[i]} << kCommandShift[i];
  registers.WriteRegister(mmROM_SW_COMMAND, word);
  // Out bytes go first byte high in each word.
  for (size_t k = 0; k < out.size(); k += 4) {
    uint32_t data = 0;
    // Each out word is packed first byte high: for out bytes {0xAA, 0xBB, 0xCC} the word at DATA_1
    // is 0xAABBCC00.
    for (size_t j = 0; j < 4 && k + j < out.size(); ++j) data |= uint32_t{out[k + j]} << (24 - 8 * j);
    registers.WriteRegister(mmROM_SW_DATA_1 + static_cast<uint32_t>(k), data);
  }
  registers.ReadRegister(mmROM_SW_CNTL);
  // The length field holds the command length minus 1: a 4-byte command gives 3 << 16 = 0x30000.
  const auto commandField = static_cast<uint32_t>(command.size() - 1) << kLengthShift;
  const auto inLength = static_cast<uint32_t>(in.size());
  const auto outLength = static_cast<uint32_t>(out.size());
  registers.WriteRegister(mmROM_SW_CNTL,
                          inLength != 0 ? commandField | inLength | kReadTransfer : commandField | outLength);
  const uint32_t start = platform::ClockTicks();
  result.status = registers.ReadRegister(mmROM_SW_STATUS);
  // The unsigned difference still measures elapsed ticks when the 32-bit tick count wraps between
  // the two reads.
  while (result.status == 0 && platform::ClockTicks() - start <= timeoutTicks) {
    result.status = registers.ReadRegister(mmROM_SW_STATUS);
  }
  registers.WriteRegister(mmROM_SW_STATUS, 0);
  if (result.status == 0) {
    result.outcome = Tx10Result::Outcome::NoAnswer;
    return result;
  }
  result.count = static_cast<uint32_t>(command.size()) + outLength;
  // In bytes come first byte low in each word.
  uint32_t data = 0;
  for (uint32_t k = 0; k < inLength; ++k) {
    if (k % 4 == 0) data = registers.ReadRegister(mmROM_SW_DATA_1 + k);
    const auto byte = static_cast<uint8_t>(data >> (8 * (k % 4)));
    // In compare mode the count stops at the first mismatch, so count minus the command and out
    // lengths is the number of in bytes that matched.
    if (compare && in[k] != byte) break;
    if (!compare) in[k] = byte;
    ++result.count;
  }
  return result;
}

}  // namespace hwaccess
