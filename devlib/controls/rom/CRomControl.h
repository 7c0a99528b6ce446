#pragma once
// The device library's access to the ROM that holds an adapter's video BIOS,
// reached through the graphics chip: a serial SPI flash (through the chip's
// SPI engine, or bit by bit on GPIO pins) or a small I2C EEPROM on two GPIO
// pins. This class holds what every family shares: dispatch by ROM kind, the
// information queries, time-outs on the 91-per-second clock, the I2C pins
// and transactions with their header and address-bit maps (the bus protocol
// is hwaccess::I2CMaster over these pins), the bit-banged SPI
// protocol, SPI part detection and the SPI read, chip-erase and
// page-program algorithms. A family (CDorvoRomControl, CTalmoRomControl)
// opens the paths and supplies the pin and engine work. The owning device
// creates and destroys the control; the control reaches hardware only
// through it.
//
// Offsets and lengths of Read, Write and Erase are multiples of the read,
// write and erase units (GetInfo); a length is in/out: on a transfer cut
// short it returns the bytes done, on a refused request 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "devlib/controls/rom/SpiParts.h"
#include "devlib/core/CControl.h"
#include "hwaccess/I2CMaster.h"

namespace devlib {

class CDevice;

enum RomKind : uint32_t { RomKindNone = 0, RomKindSPI = 1, RomKindI2C = 2 };

// A caller's buffer for GetInfoString: the texts are copied into
// kRomInfoTextSize characters, the terminating zero included, and cut there.
constexpr size_t kRomInfoTextSize = 16;

enum RomInfoId : uint32_t {
  RomInfoKind = 1001,            // text: "SPI" or "I2C"
  RomInfoPartName = 1002,        // text: the SPI part's name
  RomInfoSize = 1003,
  RomInfoReadUnit = 1004,
  RomInfoWriteUnit = 1005,
  RomInfoEraseUnit = 1006,
  RomInfoChipEraseAvailable = 1007,
};

class CRomControl : public CControl, private hwaccess::I2CLines {
 public:
  static constexpr uint32_t kI2CHeaderBytes = hwaccess::kI2CMaxHeaderBytes;
  static constexpr uint32_t kAddressBits = hwaccess::kI2COffsetBits;
  static constexpr uint32_t kNoBit = 0xFFFFFFFF;
  static constexpr uint32_t kEraseTicks = 728;    // 8 seconds
  static constexpr uint32_t kProgramTicks = 91;   // 1 second

  // A pin of the bit-banged I2C bus: bit value modulo 32 is the bit number;
  // 32 or more inverts the level.
  struct I2CPin {
    uint32_t offset = 0;
    uint32_t bit = 0;
  };
  // A pin of the bit-banged SPI bus.
  struct SPIPin {
    uint32_t offset = 0;
    uint32_t bit = 0;
    bool inverted = false;
  };
  // An I2C header: the bytes sent before the data, START or STOP after a
  // byte, and the header bit that takes each bit of the ROM offset.
  struct I2CHeader {
    uint32_t length = 0;
    std::array<uint8_t, kI2CHeaderBytes> bytes{};
    std::array<uint32_t, kI2CHeaderBytes> startAfter{};
    std::array<uint32_t, kI2CHeaderBytes> stopAfter{};
    std::array<uint32_t, kAddressBits> addressMap{};
  };

  explicit CRomControl(CDevice* device);
  CRomControl(const CRomControl&) = default;
  CRomControl& operator=(const CRomControl&) = delete;
  ~CRomControl() override = default;

  virtual std::unique_ptr<CRomControl> Clone() const = 0;
  // kind: RomKindSPI or RomKindI2C; pinSet: the family's pin set.
  virtual int Open(uint32_t kind, uint32_t pinSet) = 0;
  virtual int GetInfoString(uint32_t id, char* out);
  virtual int GetInfo(uint32_t id, int32_t* out);
  virtual int Read(uint32_t offset, uint32_t* length, uint8_t* buffer);
  virtual int Erase(uint32_t offset, uint32_t* length);
  virtual int Write(uint32_t offset, uint32_t* length, const uint8_t* buffer);
  virtual int ReservedOperation(uint32_t a, uint32_t b) = 0;

  void SetTimeout(uint32_t seconds) override;
  bool IsTimedOut() override;

  virtual void EnterGPIOMode() = 0;
  virtual void LeaveGPIOMode() = 0;
  void SetSCL(uint32_t level) override;
  void SetSDA(uint32_t level) override;
  uint32_t GetSCL() override;
  uint32_t GetSDA() override;
  // Result: the bytes completed (header, then written, then read).
  virtual uint32_t I2CTransaction(uint32_t headerLength, const uint8_t* header, const uint32_t* startAfter,
                                  const uint32_t* stopAfter, uint32_t outLength, const uint8_t* outData,
                                  uint32_t inLength, uint8_t* inData);
  virtual int I2CReadPage(uint32_t offset, uint32_t* length, uint8_t* buffer);
  virtual int I2CWritePage(uint32_t offset, uint32_t* length, const uint8_t* buffer);

  virtual void EnterSPIMode() = 0;
  virtual void LeaveSPIMode() = 0;
  virtual void SetSPICS(uint32_t level);
  virtual void SetSPICLK(uint32_t level);
  virtual void SetSPIDO(uint32_t level);
  virtual uint32_t GetSPIDI();
  // Result: the bytes transferred (command + out + in).
  virtual uint32_t SPITransaction(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                                  const uint8_t* outData, uint32_t inLength, uint8_t* inData);
  // Writes the opcode, the address bytes (most significant first) and zero
  // dummy bytes; result: the length written.
  virtual uint32_t BuildSPICommand(uint8_t* out, const SPICommand& command, uint32_t address);
  virtual uint8_t ReadSPIStatus();
  virtual void WriteSPIStatus(uint8_t value);
  virtual uint32_t ReservedQuery() { return 0; }
  // 1 when a row of the part table answered, 0 otherwise.
  virtual int DetectSPIPart();
  virtual int SPIRead(uint32_t offset, uint32_t* length, uint8_t* buffer);
  virtual int SPIChipErase(uint32_t offset, uint32_t* length);
  virtual int SPIWrite(uint32_t offset, uint32_t* length, const uint8_t* buffer);

  uint32_t GetRomKind() const { return romKind_; }
  const SPIPartEntry* GetSPIPart() const { return spiPart_; }
  uint32_t GetGPIOModeCount() const { return gpioModeCount_; }
  uint32_t GetSPIModeCount() const { return spiModeCount_; }

 protected:
  // Sends a command alone; result as SPITransaction.
  uint32_t SendSPICommand(const SPICommand& command);
  // Polls the status until the busy pair no longer matches or more than
  // ticks have passed; the last status.
  uint8_t WaitWhileBusy(uint32_t ticks);
  // Waits the I2C bit delay on the device's own microsecond delay.
  void BitDelay() override;
  // The scratch header with the offset placed through the address map.
  static std::array<uint8_t, kI2CHeaderBytes> HeaderFor(const I2CHeader& header, uint32_t offset);
  // offset and length within the ROM and multiples of the unit.
  bool Fits(uint32_t offset, uint32_t length, uint32_t unit) const;
  // A device that acknowledges its address after a page write has finished
  // its write cycle; false when it stays silent for a second.
  bool I2CAcknowledgePoll(uint8_t address);

  CDevice* m_pDevice;
  uint32_t romKind_ = RomKindNone;
  uint32_t deadline_ = 0;
  uint32_t romSize_ = 0;
  uint32_t readUnit_ = 0;
  uint32_t eraseUnit_ = 0;
  uint32_t writeUnit_ = 0;
  // The bytes one I2C write transaction takes (the EEPROM's page); 0: the
  // whole write unit.
  uint32_t i2cPageSize_ = 0;
  bool gpioSpi_ = false;
  bool genericSpiRead_ = false;
  // SCL output, SDA output, SCL input, SDA input.
  std::array<I2CPin, 4> i2cPins_{};
  uint32_t i2cBitDelay_ = 0;
  I2CHeader i2cWriteHeader_;
  I2CHeader i2cReadHeader_;
  uint32_t gpioModeCount_ = 0;
  // CS, CLK, DO (towards the ROM), DI (from the ROM).
  std::array<SPIPin, 4> spiPins_{};
  const SPIPartEntry* spiPart_ = nullptr;
  uint32_t spiModeCount_ = 0;

 private:
  enum I2CPinIndex { kSclOut, kSdaOut, kSclIn, kSdaIn };
  enum SPIPinIndex { kCs, kClk, kDo, kDi };
  void SetI2CPin(const I2CPin& pin, uint32_t level);
  uint32_t GetI2CPin(const I2CPin& pin);
  void SetSPIPin(const SPIPin& pin, uint32_t level);
  int I2CPages(uint32_t offset, uint32_t* length, const I2CHeader& header, uint32_t unit, uint8_t* in,
               const uint8_t* out);
};

}  // namespace devlib
