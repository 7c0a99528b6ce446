/*
 * Drives an SPI flash part by toggling chip select, clock and data lines, building every command
 * from the command table of the part Identify selected. Without a part, most operations return 0
 * or do nothing. Read and Program walk the range in pieces that never cross a page. Program
 * latches write enable, sends a page, waits for busy and the latch to clear, and can verify by
 * reading back in compare mode. Erases wait, then can check that the range reads 0xFF. Protection
 * works on status mask and value patterns from the part's table.
 */
#include "flash/drivers/CGenSPI.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/Platform.h"

namespace flash {
namespace {

constexpr uint32_t kProgramTicks = 91;  // one second
constexpr uint32_t kEraseTicks = 728;   // eight seconds
constexpr uint32_t kVerifyPiece = 128;
// Opcodes by which ChipErase recognises a part that gets its status cleared before a chip erase.
constexpr uint8_t kSstChipErase = 0x60;
constexpr uint8_t kSstEnableWriteStatus = 0x50;
// Address bytes of a sector erase whose command table gives none.
constexpr uint8_t kDefaultAddressBytes = 3;

}  // namespace

CGenSPI::CGenSPI() = default;

CGenSPI::~CGenSPI() = default;

// Most significant bit first: each bit is placed on DO, then the clock pulses high and low.
void CGenSPI::SendByte(uint8_t byte) {
  for (int bit = 7; bit >= 0; --bit) {
    SetDO((byte >> bit) & 1);
    SetCLK(1);
    SetCLK(0);
  }
}

uint8_t CGenSPI::ReceiveByte() {
  uint8_t byte = 0;
  for (int bit = 7; bit >= 0; --bit) {
    SetCLK(1);
    byte = static_cast<uint8_t>(byte << 1 | GetDI());
    SetCLK(0);
  }
  return byte;
}

uint32_t CGenSPI::Transfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength, const uint8_t* out,
                           uint32_t inLength, uint8_t* in, int compare) {
  // Raising then lowering chip select with the clock low starts a fresh transaction.
  SetCS(1);
  SetCLK(0);
  SetCS(0);
  for (uint32_t i = 0; i < commandLength; ++i) SendByte(command[i]);
  SetDO(0);
  for (uint32_t i = 0; i < outLength; ++i) SendByte(out[i]);
  SetDO(0);
  // Command and out bytes always count; in compare mode, incoming bytes count until the first
  // mismatch. Example: a 4-byte command and 16 expected bytes that differ at the sixth give 9.
  uint32_t count = commandLength + outLength;
  for (uint32_t i = 0; i < inLength; ++i) {
    const uint8_t byte = ReceiveByte();
    if (compare != 0) {
      if (in[i] != byte) break;
    } else {
      in[i] = byte;
    }
    ++count;
  }
  SetCS(1);
  return count;
}

// Example: a command with a 3-byte address at 0x012345 gives the opcode, 0x01, 0x23, 0x45, then
// any zero dummy bytes. Address and dummy counts are clamped to their maxima.
uint32_t CGenSPI::BuildCommand(uint8_t* buffer, const SpiCommand& command, uint32_t address) {
  const uint32_t address_bytes = std::min<uint32_t>(command.addressBytes, kMaxAddressBytes);
  const uint32_t dummy_bytes = std::min<uint32_t>(command.dummyBytes, kMaxDummyBytes);
  uint32_t length = 0;
  buffer[length++] = command.opcode;
  for (uint32_t i = address_bytes; i > 0; --i) buffer[length++] = static_cast<uint8_t>(address >> (8 * (i - 1)));
  for (uint32_t i = 0; i < dummy_bytes; ++i) buffer[length++] = 0;
  return length;
}

uint32_t CGenSPI::Send(SpiCommandIndex index, uint32_t address, uint32_t outLength, const uint8_t* out,
                       uint32_t inLength, uint8_t* in, int compare) {
  std::array<uint8_t, kMaxCommand> command{};
  const uint32_t length = BuildCommand(command.data(), part->commands[index], address);
  return Transfer(length, command.data(), outLength, out, inLength, in, compare);
}

uint8_t CGenSPI::Status() { return static_cast<uint8_t>(ReadStatusRegister()); }

bool CGenSPI::Busy(uint8_t status) const { return (status & part->busy.mask) == part->busy.value; }

bool CGenSPI::Latched(uint8_t status) const {
  return (status & part->writeEnableLatch.mask) == part->writeEnableLatch.value;
}

// Polls until the part is idle (and, with latch, the write-enable latch has cleared) or the ticks
// have passed; callers judge the last status returned.
uint8_t CGenSPI::WaitIdle(uint32_t ticks, bool latch) {
  const uint32_t start = platform::ClockTicks();
  uint8_t status = Status();
  while ((Busy(status) || (latch && Latched(status))) && platform::ClockTicks() - start <= ticks) status = Status();
  return status;
}

bool CGenSPI::EnableWrite() {
  Send(kSpiWriteEnable, 0);
  return Latched(Status());
}

uint32_t CGenSPI::Identify(const SpiPartDesc* parts, uint32_t count) {
  // The previous part is dropped first, so a failed identification leaves none.
  part = nullptr;
  if (parts == nullptr) return count;
  std::array<uint8_t, 4> id{};
  const SpiCommand* sent = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const SpiCommand& read_id = parts[i].commands[kSpiReadId];
    const bool same = sent != nullptr && sent->opcode == read_id.opcode &&
                      sent->addressBytes == read_id.addressBytes && sent->dummyBytes == read_id.dummyBytes;
    // Consecutive entries with the same read-ID opcode, address and dummy length reuse the ID
    // already read instead of sending the command again.
    if (!same) {
      std::array<uint8_t, kMaxCommand> command{};
      const uint32_t length = BuildCommand(command.data(), read_id, 0);
      id.fill(0xFF);
      Transfer(length, command.data(), 0, nullptr, static_cast<uint32_t>(id.size()), id.data(), 0);
      sent = &read_id;
    }
    const SpiPartDesc& candidate = parts[i];
    // An ID field of 0 in the table matches any byte. The first matching entry wins and its index
    // is returned; count means none matched.
    const auto matches = [](uint8_t wanted, uint8_t got) { return wanted == 0 || wanted == got; };
    if (matches(candidate.manufacturerId, id[0]) && matches(candidate.deviceId1, id[1]) &&
        matches(candidate.deviceId2, id[2])) {
      part = &candidate;
      return i;
    }
  }
  return count;
}

uint32_t CGenSPI::Read(uint8_t* buffer, uint32_t offset, uint32_t length, int compare) {
  // A page size of 0 would divide by zero, so such a part reads nothing. Example: page 256, offset
  // 250 and 20 bytes read as 6 then 14, each piece capped again by read_chunk when set.
  if (part == nullptr || part->pageSize == 0) return 0;
  uint32_t done = 0;
  while (done < length) {
    const uint32_t pos = offset + done;
    uint32_t piece = std::min(part->pageSize - pos % part->pageSize, length - done);
    if (read_chunk != 0) piece = std::min(piece, read_chunk);
    std::array<uint8_t, kMaxCommand> command{};
    const uint32_t command_length = BuildCommand(command.data(), part->commands[kSpiRead], pos);
    const uint32_t handled = Transfer(command_length, command.data(), 0, nullptr, piece, buffer + done, compare);
    if (handled < command_length + piece) {
      // A failed transfer can handle fewer bytes than its command.
      return done + (handled > command_length ? handled - command_length : 0);
    }
    done += piece;
  }
  return done;
}

uint32_t CGenSPI::Program(const uint8_t* data, uint32_t offset, uint32_t length, int verify) {
  if (part == nullptr || part->pageSize == 0) return 0;
  uint32_t done = 0;
  while (done < length) {
    const uint32_t pos = offset + done;
    uint32_t piece = std::min(part->pageSize - pos % part->pageSize, length - done);
    if (write_chunk != 0) piece = std::min(piece, write_chunk);
    // Without the latch nothing is sent, and the bytes done so far are returned.
    if (!EnableWrite()) break;
    Send(kSpiProgram, pos, piece, data + done);
    const uint8_t status = WaitIdle(kProgramTicks, true);
    // A part still busy or latched after the wait did not finish this page, so the page is not
    // counted.
    if (Busy(status) || Latched(status)) break;
    if (verify == 1) {
      // Read's compare mode takes a writable buffer, so the piece is copied.
      std::vector<uint8_t> expected(data + done, data + done + piece);
      const uint32_t matched = Read(expected.data(), pos, piece, 1);
      if (matched < piece) return done + matched;
    }
    done += piece;
  }
  return done;
}

uint32_t CGenSPI::FinishErase(uint32_t start, uint32_t length, int verify) {
  const uint8_t status = WaitIdle(kEraseTicks, false);
  // An erase still running after the wait reports 0; without verify, the whole length is reported
  // as erased.
  if (Busy(status) || Latched(status)) return 0;
  if (verify != 1) return length;
  std::vector<uint8_t> erased(kVerifyPiece, 0xFF);
  uint32_t done = 0;
  while (done < length) {
    const uint32_t piece = std::min(kVerifyPiece, length - done);
    // Compares against 0xFF, the erased value, 128 bytes at a time; the result is the bytes
    // confirmed before the first mismatch.
    const uint32_t matched = Read(erased.data(), start + done, piece, 1);
    done += matched;
    if (matched < piece) break;
  }
  return done;
}

uint32_t CGenSPI::ChipErase(int verify) {
  if (part == nullptr) return 0;
  // A part with these SST opcodes whose status does not show the unprotected pattern has its
  // status cleared to 0 first. A part with no such pattern (mask 0) is always cleared, since
  // CheckProtect then answers 0.
  if (part->commands[kSpiChipErase].opcode == kSstChipErase &&
      part->commands[kSpiEnableWriteStatus].opcode == kSstEnableWriteStatus &&
      CheckProtect(part->protection[kSpiProtectNone]) != 1) {
    WriteStatusRegister(0);
  }
  if (!EnableWrite()) return 0;
  Send(kSpiChipErase, 0);
  return FinishErase(0, part->size, verify);
}

uint32_t CGenSPI::SectorErase(uint32_t sector, int verify) {
  if (part == nullptr || part->sectorSize == 0 || part->commands[kSpiSectorErase].opcode == 0) return 0;
  // Example: sector 3 with 4096-byte sectors starts at 12288.
  const uint32_t address = sector * part->sectorSize;
  if (!EnableWrite()) return 0;
  // A sector erase needs its address; a command table that gives the opcode
  // without address bytes gets the address width of the part's read command.
  SpiCommand erase = part->commands[kSpiSectorErase];
  if (erase.addressBytes == 0) {
    const uint8_t read_width = part->commands[kSpiRead].addressBytes;
    erase.addressBytes = read_width != 0 ? read_width : kDefaultAddressBytes;
  }
  std::array<uint8_t, kMaxCommand> command{};
  const uint32_t length = BuildCommand(command.data(), erase, address);
  Transfer(length, command.data(), 0, nullptr, 0, nullptr, 0);
  return FinishErase(address, part->sectorSize, verify);
}

int CGenSPI::ReadStatusRegister() {
  if (part == nullptr) return 0;
  uint8_t status = 0;
  Send(kSpiReadStatus, 0, 0, nullptr, 1, &status, 0);
  // Returned sign-extended: status 0x80 gives -128, and Status casts it back to the byte.
  return static_cast<int8_t>(status);
}

void CGenSPI::WriteStatusRegister(uint32_t value) {
  if (part == nullptr) return;
  // Parts without an enable-write-status command get a plain write enable instead, followed by a
  // status read whose value is discarded.
  if (part->commands[kSpiEnableWriteStatus].opcode == 0) {
    Send(kSpiWriteEnable, 0);
    Status();
  } else {
    Send(kSpiEnableWriteStatus, 0);
  }
  const auto byte = static_cast<uint8_t>(value);
  Send(kSpiWriteStatus, 0, 1, &byte);
  // Only busy is waited on here; the latch is not checked and nothing is returned.
  WaitIdle(kEraseTicks, false);
}

int CGenSPI::SetProtect(const SpiMaskValue& pattern) {
  if (part == nullptr || pattern.mask == 0) return 0;
  const uint8_t status = Status();
  // Bits outside the mask keep their current value. Example: status 0x9C, mask 0x1C and value 0x00
  // write 0x80. The result is 1 when the read-back's masked bits equal the value.
  WriteStatusRegister(pattern.value | (status & ~pattern.mask));
  return (Status() & pattern.mask) == pattern.value ? 1 : 0;
}

int CGenSPI::CheckProtect(const SpiMaskValue& pattern) {
  if (part == nullptr || pattern.mask == 0) return 0;
  return (Status() & pattern.mask) == pattern.value ? 1 : 0;
}

int CGenSPI::ProtectPartial() { return part == nullptr ? 0 : SetProtect(part->protection[kSpiProtectPartial]); }
int CGenSPI::ProtectAll() { return part == nullptr ? 0 : SetProtect(part->protection[kSpiProtectFull]); }
int CGenSPI::ProtectStatusRegister() { return part == nullptr ? 0 : SetProtect(part->protection[kSpiProtectStatus]); }
int CGenSPI::IsProtectedPartial() { return part == nullptr ? 0 : CheckProtect(part->protection[kSpiProtectPartial]); }
int CGenSPI::IsProtectedAll() { return part == nullptr ? 0 : CheckProtect(part->protection[kSpiProtectFull]); }
int CGenSPI::IsStatusRegisterProtected() {
  return part == nullptr ? 0 : CheckProtect(part->protection[kSpiProtectStatus]);
}

int CGenSPI::UnprotectAll() {
  if (part == nullptr) return 0;
  // The unprotect pattern is written twice, and only the second attempt's read-back decides the
  // result.
  SetProtect(part->protection[kSpiProtectNone]);
  return SetProtect(part->protection[kSpiProtectNone]);
}

}  // namespace flash
