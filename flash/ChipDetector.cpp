/*
 * Interprets the detection records that follow one ASIC record, one at a time, until a record ends
 * the program or the table ends. Each record either lets the program go on (kNext) or stops it
 * (kEnd). Change records rewrite PCI configuration or register values, compare records test a
 * masked value against an inclusive range, and save records remember register values that Run
 * writes back after the loop, whatever stopped it. I2C probes use the lines set by an earlier
 * configuration record and run only with serial I2C enabled.
 */
#include "flash/ChipDetector.h"

#include "flash/CFlash.h"
#include "flash/drivers/CGenI2C.h"

namespace flash {

namespace {

// Bit delay, read alignment and read page of the detection probes.
constexpr uint32_t kProbeBitDelay = 500;
constexpr uint32_t kProbeReadPage = 256;

}  // namespace

// savedCount_ is cleared first so saves from an earlier run are not restored again. The result is
// the position of the record that stopped the program, or table.Size() when the table ran out.
size_t ChipDetector::Run(size_t pos, uint32_t family, uint32_t instance, uint32_t& passCount) {
  const DescTable& table = flash_.Table();
  savedCount_ = 0;
  while (pos < table.Size() && Evaluate(pos, family, instance, passCount) == Step::kNext) {
    flash_.DebugPrint(1, ".");
    pos = table.Next(pos);
  }
  flash_.DebugPrint(1, "\n");
  RestoreSaved();
  return pos;
}

ChipDetector::Step ChipDetector::Evaluate(size_t pos, uint32_t family, uint32_t instance, uint32_t& passCount) {
  const DescTable& t = flash_.Table();
  const auto arg = [&](size_t i) { return t.Arg(pos, i); };
  switch (static_cast<RecordType>(t.Type(pos))) {
    case RecordType::DET_PCIRMW:
      // Worked example: old 0x0103, AND 0xFFFFFEFF, OR 0x2, XOR 0 gives (0x0003 | 0x2) ^ 0 =
      // 0x0003.
      WriteConfig(arg(0), ((ReadConfig(arg(0)) & arg(1)) | arg(2)) ^ arg(3));
      return Step::kNext;
    case RecordType::DET_PCICMP:
      return Compare(ReadConfig(arg(0)), pos, 1, family, instance, passCount);
    case RecordType::DET_REGRMW: {
      // The low two bits of the offset pick a byte lane, and the three masks are moved into it:
      // offset 0x1C6 reads dword 0x1C4 with shift 16.
      const uint32_t shift = 8 * (arg(0) & 3);
      const uint32_t reg = arg(0) & ~3u;
      const uint32_t value = flash_.ReadReg(reg);
      flash_.WriteReg(reg, ((value & (arg(1) << shift)) | (arg(2) << shift)) ^ (arg(3) << shift));
      return Step::kNext;
    }
    case RecordType::DET_REGCMP:
      flash_.Delay(1);
      // The byte lane is shifted down to bit 0, and the compare mask in arg(1) decides which bits
      // count.
      return Compare(flash_.ReadReg(arg(0) & ~3u) >> (8 * (arg(0) & 3)), pos, 1, family, instance, passCount);
    case RecordType::DET_REGSAVE:
      // Saves past kMaxSaved are dropped without notice. The AND and OR masks are kept with the
      // value for RestoreSaved.
      if (savedCount_ < kMaxSaved) {
        saved_[savedCount_++] = {arg(0) & ~3u, flash_.ReadReg(arg(0) & ~3u), arg(1), arg(2)};
      }
      return Step::kNext;
    case RecordType::DET_SI2CCFG:
      // Without serial I2C, a configuration record ends the program.
      if (flash_.m_bSerialI2C != 1) return Step::kEnd;
      ConfigureI2c(pos);
      return Step::kNext;
    case RecordType::DET_SI2CW1CMP:
      return Probe(pos, 1, family, instance, passCount);
    case RecordType::DET_SI2CW2CMP:
      return Probe(pos, 2, family, instance, passCount);
    case RecordType::DET_SI2CW3CMP:
      return Probe(pos, 3, family, instance, passCount);
    default:
      return Step::kEnd;
  }
}

ChipDetector::Step ChipDetector::Compare(uint32_t value, size_t pos, size_t firstArg, uint32_t family,
                                         uint32_t instance, uint32_t& passCount) {
  const DescTable& t = flash_.Table();
  const uint32_t masked = value & t.Arg(pos, firstArg);
  // The range is inclusive. Example: mask 0xF0, bounds 0x10 and 0x1F, value 0x15 gives 0x10, which
  // matches and stops the program. A value outside the range lets the program continue.
  if (masked < t.Arg(pos, firstArg + 1) || masked > t.Arg(pos, firstArg + 2)) return Step::kNext;
  // Only a pass verdict counts. Any other verdict still ends the program, but it selects nothing.
  if (t.Arg(pos, firstArg + 3) == DET_PASS) {
    flash_.DebugPrint(1, "\n  match");
    // passCount is shared across every ASIC record of one FindChip, so the instance-th pass match
    // (counting from 0) selects. A Kento family selects on any pass match.
    if (passCount == instance || family == qel_kento) flash_.device_selected = 1;
    ++passCount;
  }
  return Step::kEnd;
}

ChipDetector::Step ChipDetector::Probe(size_t pos, uint32_t bytes, uint32_t family, uint32_t instance,
                                       uint32_t& passCount) {
  if (flash_.m_bSerialI2C != 1) return Step::kEnd;
  const DescTable& t = flash_.Table();
  // The probe bytes alone make the read header: no offset bits in it.
  i2c_.rd_hdr_len = bytes;
  i2c_.rd_bitmap.fill(-1);
  for (uint32_t i = 0; i < bytes; ++i) {
    i2c_.rd_hdr[i] = static_cast<uint8_t>(t.Arg(pos, i));
    i2c_.rd_start[i] = 0;
    i2c_.rd_stop[i] = 0;
  }
  uint8_t byte = 0;
  if (i2c_.Read(&byte, 0, 1, 0) == 1) return Compare(byte, pos, bytes, family, instance, passCount);
  // When the read fails, a scan override selects the chip once and clears itself, so later probes
  // go back to plain behaviour.
  if (flash_.m_bScanOverride == 1) {
    flash_.device_selected = 1;
    flash_.m_bScanOverride = 0;
    return Step::kEnd;
  }
  return Step::kNext;
}

void ChipDetector::ConfigureI2c(size_t pos) {
  const DescTable& t = flash_.Table();
  I2cLine* const lines[] = {&i2c_.scl_out, &i2c_.sda_out, &i2c_.scl_in, &i2c_.sda_in};
  // Arguments 0 to 7 are the four lines' pairs, in the order scl_out, sda_out, scl_in, sda_in.
  for (size_t i = 0; i < 4; ++i) *lines[i] = {t.Arg(pos, 2 * i), t.Arg(pos, 2 * i + 1)};
  i2c_.bit_delay = kProbeBitDelay;
  i2c_.read_align = 1;
  i2c_.read_page = kProbeReadPage;
}

// The offset's low bits choose the width: odd means 8 bits, 2 mod 4 means 16 bits, and a multiple
// of 4 means 32 bits (0x4E reads a word). The register number is cut to 8 bits.
uint32_t ChipDetector::ReadConfig(uint32_t offset) {
  const auto reg = static_cast<uint8_t>(offset);
  if (offset & 1) return flash_.ReadPCI8(flash_.bus_num, flash_.dev_fn, reg);
  if (offset & 2) return flash_.ReadPCI16(flash_.bus_num, flash_.dev_fn, reg);
  return flash_.ReadPCI32(flash_.bus_num, flash_.dev_fn, reg);
}

void ChipDetector::WriteConfig(uint32_t offset, uint32_t value) {
  const auto reg = static_cast<uint8_t>(offset);
  if (offset & 1) {
    flash_.WritePCI8(flash_.bus_num, flash_.dev_fn, reg, static_cast<uint8_t>(value));
  } else if (offset & 2) {
    flash_.WritePCI16(flash_.bus_num, flash_.dev_fn, reg, static_cast<uint16_t>(value));
  } else {
    flash_.WritePCI32(flash_.bus_num, flash_.dev_fn, reg, value);
  }
}

// Saves are restored in the order they were taken, each as (saved & restoreAnd) | restoreOr.
void ChipDetector::RestoreSaved() {
  for (size_t i = 0; i < savedCount_; ++i) {
    const Saved& s = saved_[i];
    flash_.WriteReg(s.reg, (s.value & s.restoreAnd) | s.restoreOr);
  }
  savedCount_ = 0;
}

}  // namespace flash
