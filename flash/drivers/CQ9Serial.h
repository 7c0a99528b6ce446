#pragma once
// Driver of a serial ROM behind the chip's SEPROM engine (control registers
// 0x1C0 and 0x1C4, contents in the ROM window): ROM types 4, 5 and 7. A
// board that reaches the engine another way derives from it, overrides the
// control-register access and states the rest in its SepromWiring. One
// process-wide instance, bound to the engine it works for.

#include <cstdint>

#include "flash/drivers/BoundDriver.h"

namespace flash {

// What a board's wiring of the SEPROM engine changes besides the access to
// its control registers.
struct SepromWiring {
  // The driver's name in its traces.
  const char* name;
  // The idling step before a command writes ROM-window byte 0 after reading it.
  bool idle_writes_window;
  // Port 0x3B4 is read just before the write that starts a command.
  bool start_reads_port_3b4;
  // A write enable of Program that did not latch traces the status and keeps
  // it as the error address.
  bool program_status_detail;
  // Block protection 1 hides the top quarter of the ROM from Read.
  bool protection_hides_top;
};

class CQ9Serial : public BoundDriver {
 public:
  CQ9Serial();
  virtual ~CQ9Serial();
  CQ9Serial(const CQ9Serial&) = delete;
  CQ9Serial& operator=(const CQ9Serial&) = delete;

  virtual uint32_t RdSepromCntl1();
  virtual uint32_t RdSepromCntl2();
  virtual void WrSepromCntl1(uint32_t value);
  virtual void WrSepromCntl2(uint32_t value);
  virtual int ExeCommand(uint32_t commandClass, uint32_t opcode);
  // Programs with read-back verification; the count written.
  virtual uint32_t Program(const uint8_t* data, uint32_t offset, uint32_t length);
  virtual uint32_t Read(uint8_t* buffer, uint32_t offset, uint32_t length);

  uint32_t WriteAT25F(const uint8_t* data, uint32_t offset, uint32_t length);
  uint32_t WriteSTM25P(const uint8_t* data, uint32_t offset, uint32_t length);
  uint32_t WriteSST(const uint8_t* data, uint32_t offset, uint32_t length);
  // Count of erased bytes (the ROM size on success).
  uint32_t BulkEraseAT25F();
  uint32_t BulkEraseSTM25P();
  uint32_t BulkEraseSST();
  int ReadStatusRegister();
  int WriteStatusRegister(uint32_t value);

  // Settings the engine hands over before each operation.
  uint32_t rom_size = 0;
  uint32_t page_size = 0;  // sec_size; 0 or 1 = byte programming
  uint32_t delay = 0;
  uint32_t retry = 0;
  // Attempts counted by the last write or erase; the engine reads it.
  uint32_t attempts = 0;

 protected:
  explicit CQ9Serial(const SepromWiring& wiring);

  // Seconds a busy wait may last: 1, or 10 after an erase command.
  static constexpr int32_t kShortTimeout = 1;
  static constexpr int32_t kEraseTimeout = 10;
  // Sector size of the STM25P parts the protected bulk erase works on.
  static constexpr uint32_t kStm25pSectorSize = 0x8000;

  uint32_t PollStatus(uint32_t value, uint32_t mask);
  // A latch that stays clear is traced with the status, kept as the error
  // address, when statusDetail is set.
  int WriteEnable(bool statusDetail);
  int WriteDisable();
  int GetBlockProtect();
  int Unprotect();
  uint32_t Verify(const uint8_t* data, uint32_t offset, uint32_t length);
  int WriteBlock(const uint8_t* source, uint32_t offset, uint32_t length, uint32_t control1);
  // Erases the sector at sector x kStm25pSectorSize.
  int SectorErase(uint32_t sector);
  uint32_t ChipErase(uint32_t opcode);
  // Reads control 1 until the engine is idle or the time-out has passed.
  void BusyWait();
  void Fail(int32_t code, const char* message);

  int32_t timeout = kShortTimeout;

 private:
  const SepromWiring wiring_;
};

}  // namespace flash
