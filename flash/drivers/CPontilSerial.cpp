#include "flash/drivers/CPontilSerial.h"

#include "flash/drivers/SepromEngine.h"

namespace flash {
namespace {

using namespace seprom;

constexpr uint32_t kIndex = 0xA0;
constexpr uint32_t kData = 0xA4;

// The bridge starts a command after a read of port 0x3B4 and idles the engine
// without writing the ROM window; its Program reports a write enable that did
// not latch without the status, and its Read shows the whole ROM.
constexpr SepromWiring kBridgeWiring = {
    .name = "CPontilSerial",
    .idle_writes_window = false,
    .start_reads_port_3b4 = true,
    .program_status_detail = false,
    .protection_hides_top = false,
};

}  // namespace

CPontilSerial::CPontilSerial() : CQ9Serial(kBridgeWiring) {}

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

}  // namespace flash
