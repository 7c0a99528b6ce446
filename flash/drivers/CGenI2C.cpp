#include "flash/drivers/CGenI2C.h"

#include <algorithm>

namespace flash {
namespace {

constexpr uint32_t kInvertingBit = 32;
constexpr uint32_t kClockTimeoutSeconds = 1;
constexpr int kBusResetPulses = 10;
// An EEPROM does not acknowledge its address while it writes a page: a write
// or its verify that nothing acknowledged is tried again this many times.
constexpr int kAcknowledgePolls = 100;

// Read-header and write-header defaults: the ROM offset's low byte is the
// second header byte.
constexpr int32_t kDefaultOffsetPosition = 8;
constexpr uint32_t kDefaultOffsetBits = 8;

}  // namespace

CGenI2C::CGenI2C() {
  wr_bitmap.fill(-1);
  rd_bitmap.fill(-1);
  for (uint32_t n = 0; n < kDefaultOffsetBits; ++n) {
    wr_bitmap[n] = rd_bitmap[n] = kDefaultOffsetPosition + static_cast<int32_t>(n);
  }
  rd_hdr[2] = 0x01;
  rd_start[1] = 1;
}

CGenI2C::~CGenI2C() = default;

void CGenI2C::SetLine(const I2cLine& line, int level) {
  const uint32_t mask = 1u << (line.bit & 31);
  const bool set = (level != 0) != (line.bit >= kInvertingBit);
  const uint32_t value = flash->ReadReg(line.reg);
  flash->WriteReg(line.reg, set ? value | mask : value & ~mask);
  flash->ReadReg(line.reg);
}

int CGenI2C::GetLine(const I2cLine& line) {
  const int level = (flash->ReadReg(line.reg) >> (line.bit & 31)) & 1;
  return line.bit >= kInvertingBit ? level ^ 1 : level;
}

void CGenI2C::SetSCL(int level) { SetLine(scl_out, level); }
void CGenI2C::SetSDA(int level) { SetLine(sda_out, level); }
int CGenI2C::GetSCL() { return GetLine(scl_in); }
int CGenI2C::GetSDA() { return GetLine(sda_in); }

void CGenI2C::Wait() { flash->WaitMicroseconds(bit_delay); }

// The slave may hold the clock low (stretching) for up to a second.
int CGenI2C::WaitForClock() {
  flash->SetTimeout(kClockTimeoutSeconds);
  int level = GetSCL();
  while (level == 0 && !flash->IsTimedOut()) level = GetSCL();
  return level;
}

int CGenI2C::BusReset() {
  SetSCL(1);
  Wait();
  SetSDA(1);
  Wait();
  if (GetSCL() == 0) return 0;
  if (GetSDA() == 1) return 1;
  for (int i = 0; i < kBusResetPulses; ++i) {
    SetSCL(0);
    Wait();
    SetSCL(1);
    Wait();
    if (GetSDA() == 1) break;
  }
  if (GetSDA() == 0) return 0;
  SetSCL(0);
  Wait();
  SetSDA(0);
  Wait();
  SetSCL(1);
  Wait();
  SetSDA(1);
  Wait();
  return GetSCL() == 1 && GetSDA() == 1 ? 1 : 0;
}

int CGenI2C::Start() {
  if (GetSDA() == 0) {
    SetSCL(0);
    GetSCL();
    SetSDA(1);
  }
  Wait();
  SetSCL(1);
  WaitForClock();
  if (GetSCL() != 1 || GetSDA() != 1) return 0;
  Wait();
  SetSDA(0);
  Wait();
  SetSCL(0);
  Wait();
  return 1;
}

int CGenI2C::Stop() {
  if (GetSDA() == 1) {
    SetSCL(0);
    GetSCL();
  }
  SetSDA(0);
  Wait();
  SetSCL(1);
  if (WaitForClock() == 0) return 0;
  Wait();
  SetSDA(1);
  Wait();
  return GetSDA();
}

int CGenI2C::WriteBit(int bit) {
  GetSCL();
  SetSDA(bit);
  Wait();
  SetSCL(1);
  const int clock = WaitForClock();
  Wait();
  SetSCL(0);
  Wait();
  return clock;
}

int CGenI2C::ReadBit(int* result) {
  SetSDA(1);
  Wait();
  SetSCL(1);
  const int clock = WaitForClock();
  Wait();
  *result = GetSDA();
  SetSCL(0);
  Wait();
  return clock;
}

// Eight bits, most significant first, and the slave's acknowledge.
bool CGenI2C::SendByte(uint8_t value) {
  for (int bit = 7; bit >= 0; --bit) {
    if (!WriteBit((value >> bit) & 1)) return false;
  }
  int ack = 1;
  return ReadBit(&ack) && ack == 0;
}

bool CGenI2C::ReceiveByte(uint8_t* value) {
  uint8_t byte = 0;
  for (int i = 0; i < 8; ++i) {
    int bit = 0;
    if (!ReadBit(&bit)) return false;
    byte = static_cast<uint8_t>(byte << 1 | bit);
  }
  *value = byte;
  return true;
}

uint32_t CGenI2C::Transfer(uint32_t headerLength, const uint8_t* header, const int16_t* startFlags,
                           const int16_t* stopFlags, uint32_t outLength, const uint8_t* out, uint32_t inLength,
                           uint8_t* in, int compare) {
  uint32_t count = 0;
  if (BusReset() == 1 && Start() == 1) count = Exchange(headerLength, header, startFlags, stopFlags, outLength, out,
                                                         inLength, in, compare);
  Stop();
  return count;
}

uint32_t CGenI2C::Exchange(uint32_t headerLength, const uint8_t* header, const int16_t* startFlags,
                           const int16_t* stopFlags, uint32_t outLength, const uint8_t* out, uint32_t inLength,
                           uint8_t* in, int compare) {
  uint32_t count = 0;
  for (uint32_t k = 0; k < headerLength; ++k) {
    if (!SendByte(header[k])) return count;
    if (stopFlags[k] == 1 && Stop() != 1) return count;
    if (startFlags[k] == 1 && Start() != 1) return count;
    ++count;
  }
  for (uint32_t i = 0; i < outLength; ++i) {
    if (!SendByte(out[i])) return count;
    ++count;
  }
  for (uint32_t i = 0; i < inLength; ++i) {
    uint8_t byte = 0;
    if (!ReceiveByte(&byte)) return count;
    if (compare == 1 && byte != in[i]) return count;
    if (compare != 1) in[i] = byte;
    GetSCL();
    SetSDA(1);
    if (GetSDA() != 1) return count;
    if (!WriteBit(i + 1 == inLength ? 1 : 0)) return count;
    ++count;
  }
  return count;
}

// The header with the ROM offset's bits placed where the bit map says.
std::array<uint8_t, I2cConfig::kMaxHeader> CGenI2C::Header(const std::array<uint8_t, kMaxHeader>& base,
                                                           uint32_t length,
                                                           const std::array<int32_t, kOffsetBits>& bitmap,
                                                           uint32_t offset) {
  std::array<uint8_t, kMaxHeader> header = base;
  for (uint32_t n = 0; n < kOffsetBits; ++n) {
    const int32_t p = bitmap[n];
    if (p < 0 || static_cast<uint32_t>(p) >= 8 * length) continue;
    const uint8_t mask = static_cast<uint8_t>(1u << (p & 7));
    uint8_t& byte = header[static_cast<uint32_t>(p) >> 3];
    byte = ((offset >> n) & 1) ? byte | mask : byte & ~mask;
  }
  return header;
}

// Bytes up to the next multiple of page (page 0 stands for 1).
uint32_t CGenI2C::PieceLength(uint32_t position, uint32_t left, uint32_t page) {
  page = std::max(page, 1u);
  return std::min(left, page - position % page);
}

uint32_t CGenI2C::Write(const uint8_t* data, uint32_t offset, uint32_t length, int verify) {
  if (offset % std::max(write_align, 1u) != 0) return 0;
  const uint32_t headerLength = std::min(wr_hdr_len, kMaxHeader);
  uint32_t done = 0;
  while (done < length) {
    const uint32_t position = offset + done;
    const uint32_t piece = PieceLength(position, length - done, write_page);
    const auto header = Header(wr_hdr, headerLength, wr_bitmap, position);
    const uint32_t sent = Polled([&] {
      return Transfer(headerLength, header.data(), wr_start.data(), wr_stop.data(), piece, data + done, 0, nullptr,
                      0);
    });
    if (sent < headerLength + piece) break;
    const uint32_t counted =
        verify == 1 ? Polled([&] { return Read(const_cast<uint8_t*>(data + done), position, piece, 1); }) : piece;
    done += counted;
    if (counted < piece) break;
  }
  return done;
}

template <typename Attempt>
uint32_t CGenI2C::Polled(Attempt attempt) {
  uint32_t result = 0;
  for (int poll = 0; poll < kAcknowledgePolls && result == 0; ++poll) result = attempt();
  return result;
}

uint32_t CGenI2C::Read(uint8_t* buffer, uint32_t offset, uint32_t length, int compare) {
  if (offset % std::max(read_align, 1u) != 0) return 0;
  const uint32_t headerLength = std::min(rd_hdr_len, kMaxHeader);
  uint32_t done = 0;
  while (done < length) {
    const uint32_t position = offset + done;
    const uint32_t piece = PieceLength(position, length - done, read_page);
    const auto header = Header(rd_hdr, headerLength, rd_bitmap, position);
    const uint32_t moved = Transfer(headerLength, header.data(), rd_start.data(), rd_stop.data(), 0, nullptr, piece,
                                    buffer + done, compare);
    const uint32_t received = moved > headerLength ? moved - headerLength : 0;
    done += received;
    if (received < piece) break;
  }
  return done;
}

}  // namespace flash
