/*
 * Moves ROM bytes over bit-banged I2C. This object supplies the line, delay and timeout primitives
 * through the bound engine's registers, and hwaccess::I2CMaster runs each transfer. Write and Read
 * cut the range into pieces that end at page boundaries and build each piece's header with its ROM
 * offset spliced in through the bit map. Both stop at the first piece that falls short. Writes
 * that nothing acknowledged are retried, and a verified write reads each piece back in compare
 * mode.
 */
#include "flash/drivers/CGenI2C.h"

#include <algorithm>

namespace flash {
namespace {

// Example: bit 35 is register bit 3 with the level inverted.
constexpr uint32_t kInvertingBit = 32;
// An EEPROM does not acknowledge its address while it writes a page: a write
// or its verify that nothing acknowledged is tried again this many times.
constexpr int kAcknowledgePolls = 100;

// Read-header and write-header defaults: the ROM offset's low byte is the
// second header byte.
constexpr int32_t kDefaultOffsetPosition = 8;
constexpr uint32_t kDefaultOffsetBits = 8;

}  // namespace

CGenI2C::CGenI2C() {
  // Only the offset's low eight bits get header positions, 8 through 15; every other map entry is
  // -1.
  wr_bitmap.fill(-1);
  rd_bitmap.fill(-1);
  for (uint32_t n = 0; n < kDefaultOffsetBits; ++n) {
    wr_bitmap[n] = rd_bitmap[n] = kDefaultOffsetPosition + static_cast<int32_t>(n);
  }
  rd_hdr[2] = 0x01;
  rd_start[1] = 1;
}

CGenI2C::~CGenI2C() = default;

void CGenI2C::SetLine(const I2cLine& line, uint32_t level) {
  const uint32_t mask = 1u << (line.bit & 31);
  // Example: bit 33 with level 1 clears register bit 1.
  const bool set = (level != 0) != (line.bit >= kInvertingBit);
  const uint32_t value = flash->ReadReg(line.reg);
  flash->WriteReg(line.reg, set ? value | mask : value & ~mask);
  flash->ReadReg(line.reg);
}

uint32_t CGenI2C::GetLine(const I2cLine& line) {
  const uint32_t level = (flash->ReadReg(line.reg) >> (line.bit & 31)) & 1;
  return line.bit >= kInvertingBit ? level ^ 1 : level;
}

void CGenI2C::SetSCL(uint32_t level) { SetLine(scl_out, level); }
void CGenI2C::SetSDA(uint32_t level) { SetLine(sda_out, level); }
uint32_t CGenI2C::GetSCL() { return GetLine(scl_in); }
uint32_t CGenI2C::GetSDA() { return GetLine(sda_in); }
void CGenI2C::BitDelay() { flash->WaitMicroseconds(bit_delay); }
void CGenI2C::SetTimeout(uint32_t seconds) { flash->SetTimeout(seconds); }
bool CGenI2C::IsTimedOut() { return flash->IsTimedOut() != 0; }

CGenI2C::Header CGenI2C::MakeHeader(const std::array<uint8_t, kMaxHeader>& bytes, uint32_t length,
                                    const std::array<int16_t, kMaxHeader>& startFlags,
                                    const std::array<int16_t, kMaxHeader>& stopFlags,
                                    const std::array<int32_t, kOffsetBits>& bitmap, uint32_t offset) {
  std::array<uint8_t, kMaxHeader> placed = bytes;
  hwaccess::SpliceOffset(placed, length, bitmap, offset);
  Header header;
  for (uint32_t k = 0; k < kMaxHeader; ++k) header[k] = {placed[k], stopFlags[k] == 1, startFlags[k] == 1};
  return header;
}

// Bytes up to the next multiple of page (page 0 stands for 1).
uint32_t CGenI2C::PieceLength(uint32_t position, uint32_t left, uint32_t page) {
  // Example: position 250, 20 bytes left and page 16 give 6 bytes, ending the piece at 256.
  page = std::max(page, 1u);
  return std::min(left, page - position % page);
}

uint32_t CGenI2C::Write(const uint8_t* data, uint32_t offset, uint32_t length, int verify) {
  // An offset off the alignment moves nothing; an alignment of 0 acts as 1.
  if (offset % std::max(write_align, 1u) != 0) return 0;
  const uint32_t headerLength = std::min(wr_hdr_len, kMaxHeader);
  uint32_t done = 0;
  while (done < length) {
    const uint32_t position = offset + done;
    const uint32_t piece = PieceLength(position, length - done, write_page);
    const Header header = MakeHeader(wr_hdr, headerLength, wr_start, wr_stop, wr_bitmap, position);
    const uint32_t sent = Polled([&] {
      return hwaccess::I2CMaster(*this).Transfer({header.data(), headerLength}, {data + done, piece}, {}, false);
    });
    // Transfer counts the header too, so a short count means the piece was not fully sent, and it
    // is not counted.
    if (sent < headerLength + piece) break;
    // The read-back is polled as well, since the part may still be busy with the page it just
    // took.
    const uint32_t counted =
        verify == 1 ? Polled([&] { return Read(const_cast<uint8_t*>(data + done), position, piece, 1); }) : piece;
    done += counted;
    // A partly matched piece counts its matched bytes and ends the write.
    if (counted < piece) break;
  }
  return done;
}

template <typename Attempt>
uint32_t CGenI2C::Polled(Attempt attempt) {
  uint32_t result = 0;
  // Stops at the first nonzero count; 100 attempts that return 0 give 0.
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
    const Header header = MakeHeader(rd_hdr, headerLength, rd_start, rd_stop, rd_bitmap, position);
    const uint32_t moved =
        hwaccess::I2CMaster(*this).Transfer({header.data(), headerLength}, {}, {buffer + done, piece}, compare == 1);
    // Example: a 3-byte header with 10 bytes moved gives 7 received; a transfer that failed inside
    // the header gives 0.
    const uint32_t received = moved > headerLength ? moved - headerLength : 0;
    done += received;
    if (received < piece) break;
  }
  return done;
}

}  // namespace flash
