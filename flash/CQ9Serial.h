#pragma once
// Driver of a serial ROM behind the chip's SEPROM engine (control registers
// 0x1C0 and 0x1C4, contents in the ROM window): ROM types 4, 5 and 7. One
// process-wide instance, bound to the engine that created it.

#include <cstdint>

namespace flash {

class CFlash;

class CQ9Serial {
 public:
  explicit CQ9Serial(CFlash* flash);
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
  int32_t timeout = 1;
  CFlash* flash;
};

}  // namespace flash
