/*
 * Tests one W25X80 flash reached two ways: through GPIO pads that a test bit-bangs pin by pin, and
 * through the TX10 SPI engine, with every pad write going through the engine's WritePad. HandOver
 * clears the four SPI bits in the mask, enable and A registers; after that, bit-banging reaches no
 * flash and engine transfers do, unless a pad is put back in the mask. The flash log shows which
 * commands arrived.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/engines/GpioSpiPads.h"
#include "sim/engines/Tx10SpiEngine.h"

namespace sim {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kCs = 1u << 19;
constexpr uint32_t kClk = 1u << 10;
constexpr uint32_t kDo = 1u << 9;
constexpr uint32_t kDi = 1u << 8;
constexpr uint32_t kSpiPads = kCs | kClk | kDo | kDi;

class SpiPadsTest : public ::testing::Test {
 protected:
  SpiPadsTest() : flash_(*FindSpiFlashPart("W25X80"), clock_), pads_(flash_), engine_(flash_, pads_, clock_) {}

  // Read-modify-write of register A, so only the named pin changes.
  void SetPin(uint32_t bit, bool level) {
    const uint32_t a = pads_.Read(GpioSpiPads::kA);
    engine_.WritePad(GpioSpiPads::kA, level ? a | bit : a & ~bit);
  }
  // A mode-0 transaction driven pin by pin, as a bit-banging master does.
  Bytes BitBang(const Bytes& out, size_t in) {
    // Chip select high, clock low, then chip select low opens a mode-0 transaction; DO changes
    // with the clock low and DI is sampled with it high.
    SetPin(kCs, true);
    SetPin(kClk, false);
    SetPin(kCs, false);
    for (uint8_t byte : out) {
      for (int bit = 7; bit >= 0; --bit) {
        SetPin(kDo, ((byte >> bit) & 1) != 0);
        SetPin(kClk, true);
        SetPin(kClk, false);
      }
    }
    Bytes answer;
    for (size_t i = 0; i < in; ++i) {
      uint8_t byte = 0;
      for (int bit = 7; bit >= 0; --bit) {
        SetPin(kClk, true);
        byte = static_cast<uint8_t>(byte << 1 | ((pads_.Read(GpioSpiPads::kY) & kDi) != 0 ? 1 : 0));
        SetPin(kClk, false);
      }
      answer.push_back(byte);
    }
    SetPin(kCs, true);
    return answer;
  }
  void HandOver() {
    for (uint32_t reg : {GpioSpiPads::kMask, GpioSpiPads::kEnable, GpioSpiPads::kA}) {
      engine_.WritePad(reg, pads_.Read(reg) & ~kSpiPads);
    }
  }
  // One engine transfer; returns the status after it, with the data words
  // left in the engine.
  uint32_t EngineTransfer(uint32_t command, uint32_t command_length, uint32_t count, bool read) {
    engine_.Write(Tx10SpiEngine::kStatus, 0);
    engine_.Write(Tx10SpiEngine::kCommand, command);
    // Command length minus one goes from bit 16, the byte count in the low bits, and 0x40000 for a
    // read.
    engine_.Write(Tx10SpiEngine::kControl, (command_length - 1) << 16 | count | (read ? 0x40000 : 0));
    // At most 1000 polls, so a transfer that never ends returns status 0 instead of hanging.
    for (int polls = 0; polls < 1000 && engine_.Read(Tx10SpiEngine::kStatus) == 0; ++polls) clock_.Advance(1000);
    const uint32_t status = engine_.Read(Tx10SpiEngine::kStatus);
    engine_.Write(Tx10SpiEngine::kStatus, 0);
    return status;
  }

  Clock clock_;
  SpiFlash flash_;
  GpioSpiPads pads_;
  Tx10SpiEngine engine_;
};

TEST_F(SpiPadsTest, BitBangedTransactionsReachTheFlashInModeZero) {
  EXPECT_EQ(BitBang({0x9F}, 4), (Bytes{0xEF, 0x30, 0x13, 0xEF}));
  BitBang({0x06}, 0);
  BitBang({0x02, 0x00, 0x01, 0x00, 0xA5, 0x3C}, 0);
  // 5 ms for the page program to finish before the read.
  clock_.Advance(Milliseconds(5));
  EXPECT_EQ(BitBang({0x03, 0x00, 0x01, 0x00}, 3), (Bytes{0xA5, 0x3C, 0xFF}));
  EXPECT_EQ(flash_.Log()[2], (SpiFlashCommand{0x02, 0x100, 2}));
}

TEST_F(SpiPadsTest, PadsHandedToTheEngineNoLongerReachTheFlash) {
  HandOver();
  EXPECT_TRUE(pads_.HandedOver());
  flash_.ClearLog();
  EXPECT_EQ(BitBang({0x9F}, 1), (Bytes{0xFF}));
  EXPECT_TRUE(flash_.Log().empty());
}

TEST_F(SpiPadsTest, EnginePacksOutgoingBytesHighFirstAndIncomingLowFirst) {
  HandOver();
  engine_.Write(Tx10SpiEngine::kData, 0x11223344);
  engine_.Write(Tx10SpiEngine::kData + 4, 0x55000000);
  // Bytes leave high byte first, 11 22 33 44 then 55, and come back low byte first, so the eight
  // read bytes 11 22 33 44 55 FF FF FF give 0x44332211 and 0xFFFFFF55.
  ASSERT_NE(EngineTransfer(0x06, 1, 0, false), 0u);
  // The opcode is the command's low byte and the 24-bit address sits above it.
  ASSERT_NE(EngineTransfer(0x00010002, 4, 5, false), 0u);  // program at 0x000100
  clock_.Advance(Milliseconds(5));
  ASSERT_NE(EngineTransfer(0x00010003, 4, 8, true), 0u);
  EXPECT_EQ(engine_.Read(Tx10SpiEngine::kData), 0x44332211u);
  EXPECT_EQ(engine_.Read(Tx10SpiEngine::kData + 4), 0xFFFFFF55u);
  EXPECT_EQ(flash_.Log()[1], (SpiFlashCommand{0x02, 0x100, 5}));
  EXPECT_EQ(engine_.ReadAperture(0x102), 0x33);
  EXPECT_EQ(engine_.ReadAperture(0x103), 0x44);
}

TEST_F(SpiPadsTest, EngineStatusFaultsAndPadsLeftToGpio) {
  engine_.faults().never_done = true;
  HandOver();
  EXPECT_EQ(EngineTransfer(0x9F, 1, 3, true), 0u);
  engine_.faults().never_done = false;
  engine_.faults().status_stuck = true;
  engine_.Write(Tx10SpiEngine::kStatus, 0);
  EXPECT_NE(engine_.Read(Tx10SpiEngine::kStatus), 0u);
  engine_.faults().status_stuck = false;

  // Taking chip select back into the GPIO mask is enough: the engine's read then gets 0xFF bytes.
  engine_.WritePad(GpioSpiPads::kMask, kCs);
  flash_.ClearLog();
  ASSERT_NE(EngineTransfer(0x9F, 1, 3, true), 0u) << "the engine finishes, its signals go nowhere";
  EXPECT_EQ(engine_.Read(Tx10SpiEngine::kData) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(engine_.ReadAperture(0), 0xFF);
  EXPECT_TRUE(flash_.Log().empty());
}

}  // namespace
}  // namespace sim
