#include "flash/drivers/CPontilSerial.h"

#include "flash/drivers/FlashErrors.h"
#include "flash/drivers/SepromEngine.h"

namespace flash {
namespace {

using namespace seprom;

constexpr uint32_t kIndex = 0xA0;
constexpr uint32_t kData = 0xA4;

}  // namespace

CPontilSerial::CPontilSerial() = default;

CPontilSerial::~CPontilSerial() = default;

uint32_t CPontilSerial::ReadControl(uint32_t index) {
  flash->WriteReg(kIndex, index);
  const uint32_t value = flash->ReadReg(kData);
  flash->WriteReg(kIndex, kData);
  return value;
}

void CPontilSerial::WriteControl(uint32_t index, uint32_t value) {
  flash->WriteReg(kIndex, index);
  flash->WriteReg(kData, value);
  flash->WriteReg(kIndex, kData);
}

uint32_t CPontilSerial::RdSepromCntl1() {
  flash->DebugPrint(1, "CPontilSerial::RdSepromCntl1() begins\n");
  const uint32_t value = ReadControl(kControl1);
  flash->DebugPrint(1, "CPontilSerial::RdSepromCntl1() %X ends\n", value);
  return value;
}

uint32_t CPontilSerial::RdSepromCntl2() {
  flash->DebugPrint(1, "CPontilSerial::RdSepromCntl2() begins\n");
  const uint32_t value = ReadControl(kControl2);
  flash->DebugPrint(1, "CPontilSerial::RdSepromCntl2() %X ends\n", value);
  return value;
}

void CPontilSerial::WrSepromCntl1(uint32_t value) {
  flash->DebugPrint(1, "CPontilSerial::WrSepromCntl1(%X) begins\n", value);
  WriteControl(kControl1, value);
  flash->DebugPrint(1, "CPontilSerial::WrSepromCntl1() ends\n");
}

void CPontilSerial::WrSepromCntl2(uint32_t value) {
  flash->DebugPrint(1, "CPontilSerial::WrSepromCntl2(%X) begins\n", value);
  WriteControl(kControl2, value);
  flash->DebugPrint(1, "CPontilSerial::WrSepromCntl2() ends\n");
}

int CPontilSerial::ExeCommand(uint32_t commandClass, uint32_t opcode) {
  flash->DebugPrint(1, "CPontilSerial::ExeCommand(%X,%X) begins\n", commandClass, opcode);
  const uint32_t c1 = RdSepromCntl1();
  const uint32_t c2 = RdSepromCntl2();
  if (commandClass != kClassDataByte || opcode != kWriteStatus) {
    WrSepromCntl1((c1 & kKept) | kRun);
    flash->ReadRomByte(0);
  }
  WrSepromCntl1((c1 & kKept) | commandClass | kRun);
  WrSepromCntl2((c2 & kOpcodeKept) | opcode << 16);
  RdSepromCntl2();
  flash->ReadPort3B4();
  flash->WriteRomByte(0, 0);
  BusyWait();
  WrSepromCntl2(c2);
  WrSepromCntl1(c1);
  const uint32_t busy = RdSepromCntl1() & kBusy;
  flash->DebugPrint(1, "CPontilSerial::ExeCommand() %X ends\n", busy);
  return busy == 0 ? 1 : 0;
}

int CPontilSerial::InlineWriteEnable() {
  if (!ExeCommand(kClassCommand, kWriteEnableOp)) {
    Fail(FLASH_ERR_WREN_ENGINE_BUSY, "timeout polling ASIC idle after write enable\n");
    return 0;
  }
  const uint32_t status = PollStatus(kWel, kWip | kWel);
  if ((status & kWip) != 0) {
    Fail(FLASH_ERR_WREN_ROM_BUSY, "timeout polling ROM idle after write enable\n");
    return 0;
  }
  if ((status & kWel) == 0) {
    Fail(FLASH_ERR_WREN_NOT_SET, "write enable not set\n");
    return 0;
  }
  return 1;
}

uint32_t CPontilSerial::Program(const uint8_t* data, uint32_t offset, uint32_t length) {
  return ProgramPages(data, offset, length, [this] { return InlineWriteEnable(); },
                      [this] { return WriteDisable(); });
}

uint32_t CPontilSerial::Read(uint8_t* buffer, uint32_t offset, uint32_t length) {
  if (uint64_t{offset} + length > rom_size) return 0;
  flash->ReadRomBlock(offset, buffer, length);
  return length;
}

}  // namespace flash
