/*
 * Models the chip's sensor and fan registers for two layouts on one RegisterBlock: power-on values
 * come from the register file, the die temperature is kept in millidegrees, and read hooks fold
 * the live temperature reading, duty in use and measured fan period into the stored values. Duty
 * picks the fan mode from the control register, and Rpm and Period derive from that duty.
 */
#include "sim/engines/InternalThermal.h"

#include <algorithm>

#include "sim/regs/RegisterFile.h"

namespace sim {
namespace {

constexpr uint32_t kDutyShift = 9;
// Duty occupies bits 9-16 of its register.
constexpr uint32_t kDutyMask = 0xFFu << kDutyShift;
constexpr RegisterField kMode = {.name = "FDO_MODE", .shift = 11, .width = 3};
constexpr RegisterField kTargetPeriod = {.name = "TARGET_PERIOD", .shift = 3, .width = 29};
constexpr RegisterField kPulses = {.name = "EDGE_PER_REV", .shift = 0, .width = 3};
constexpr RegisterField kTx20Reading = {.name = "ASIC_T", .shift = 16, .width = 10};
constexpr RegisterField kTx1xReading = {.name = "ASIC_T", .shift = 0, .width = 9};
// TX20 sets this bit when the reading is above range.
constexpr uint32_t kAboveRange = 0x200;

constexpr RegisterRow kTX20Rows[] = {
    {.offset = 0x72C, .name = "CG_THERMAL_CTRL"},
    {.offset = 0x730, .name = "CG_FDO_STATUS", .read_only = kDutyMask, .hook = RegisterHook::kRead},
    {.offset = 0x734, .name = "CG_THERMAL_INT"},
    {.offset = 0x738, .name = "CG_THERMAL_INT2"},
    {.offset = 0x73C, .name = "CG_MULT_THERMAL_CTRL"},
    {.offset = 0x740, .name = "CG_MULT_THERMAL_STATUS", .read_only = kTx20Reading.Mask(), .hook = RegisterHook::kRead},
    {.offset = 0x76C, .name = "CG_FDO_CTRL0"},
    {.offset = 0x770, .name = "CG_FDO_CTRL1"},
    {.offset = 0x774, .name = "CG_FDO_CTRL2"},
    {.offset = 0x788, .name = "CG_TACH_CTRL"},
    {.offset = 0x78C, .name = "CG_TACH_STATUS", .read_only = ~0u, .hook = RegisterHook::kRead},
};

// On TX1x one register carries both the duty and the temperature, so both read hooks apply to it.
constexpr RegisterRow kTX1xRows[] = {
    {.offset = 0x7F4,
     .name = "CG_THERMAL_STATUS",
     .read_only = kDutyMask | kTx1xReading.Mask(),
     .hook = RegisterHook::kRead},
    {.offset = 0x7F8, .name = "CG_THERMAL_INT"},
    {.offset = 0x804, .name = "CG_FDO_CTRL0"},
    {.offset = 0x808, .name = "CG_FDO_CTRL1"},
    {.offset = 0x80C, .name = "CG_FDO_CTRL2"},
};

// Whole units of `unit` millidegrees, rounded down.
int32_t Units(int32_t millidegrees, int32_t unit) {
  // Rounds toward minus infinity: Units(-1200, 500) gives -((1200 + 499) / 500) = -3 half degrees.
  return millidegrees >= 0 ? millidegrees / unit : -((-millidegrees + unit - 1) / unit);
}

}  // namespace

const InternalThermalLayout InternalThermal::kTX20 = {.rows = kTX20Rows,
                                                      .temperature = 0x740,
                                                      .reading = kTx20Reading,
                                                      .half_degrees = true,
                                                      .duty = 0x730,
                                                      .host_duty = 0x76C,
                                                      .full_scale = 0x770,
                                                      .control = 0x774,
                                                      .target = 0x788,
                                                      .period = 0x78C};

// TX1x has neither target nor period register, marked by 0.
const InternalThermalLayout InternalThermal::kTX1x = {.rows = kTX1xRows,
                                                      .temperature = 0x7F4,
                                                      .reading = kTx1xReading,
                                                      .half_degrees = false,
                                                      .duty = 0x7F4,
                                                      .host_duty = 0x804,
                                                      .full_scale = 0x808,
                                                      .control = 0x80C,
                                                      .target = 0,
                                                      .period = 0};

InternalThermal::InternalThermal(const InternalThermalLayout& layout, const ThermalConfig& config,
                                 uint32_t reference_10khz, bool fan_stopped)
    : RegisterBlock(layout.rows),
      layout_(layout),
      board_millidegrees_(config.millidegrees),
      reference_10khz_(reference_10khz),
      fan_(FanBoard{.max_rpm = config.max_rpm, .pulses = config.pulses, .stopped = fan_stopped}) {}

void InternalThermal::Attach(RegisterFile& registers) {
  // The rows take the plain registers' values before the hooks attach, so the power-on temperature
  // can be decoded from them.
  for (const RegisterRow& row : rows()) SetValue(row.offset, registers.Stored(row.offset));
  // A board temperature wins over the decoded register value.
  millidegrees_ = board_millidegrees_.value_or(Decode(layout_.reading.Extract(Value(layout_.temperature))));
  RegisterBlock::Attach(registers);
}

int32_t InternalThermal::Decode(uint32_t field) const {
  // The above-range bit decodes as 128 degrees whatever bits 16-24 hold.
  if (layout_.half_degrees && (field & kAboveRange) != 0) return 128'000;
  // Bit 8 is the sign: field 0x1FE is 510 - 512 = -2, so -1000 millidegrees in half degrees.
  const int32_t value = static_cast<int32_t>(field & 0x1FF) - ((field & 0x100) != 0 ? 0x200 : 0);
  return value * (layout_.half_degrees ? 500 : 1000);
}

uint32_t InternalThermal::Reading() const {
  const int32_t value = Units(millidegrees_, layout_.half_degrees ? 500 : 1000);
  // Example: 130,000 millidegrees is 260 half degrees, past 0xFF, so it reads 0x2FF.
  if (layout_.half_degrees && value > 0xFF) return kAboveRange | 0xFF;
  // Below range clamps to -256, which the 9-bit mask turns into 0x100.
  return static_cast<uint32_t>(std::clamp(value, -0x100, 0xFF)) & 0x1FF;
}

uint32_t InternalThermal::Duty() const {
  const uint32_t control = Value(layout_.control);
  const uint32_t full = FullScale();
  switch (kMode.Extract(control)) {
    case kStaticDuty:
      // The host's duty is capped at full scale: 0xC0 with full 0x80 gives 0x80.
      return std::min(Value(layout_.host_duty) & 0xFF, full);
    case kStaticSpeed: {
      // With no target register, static speed falls through to automatic.
      if (layout_.target == 0) break;
      const uint32_t period = kTargetPeriod.Extract(Value(layout_.target)) * 8;
      // A target of 80 with a 2700 reference asks for 2700 × 60 / 80 = 2025 RPM; a zero period
      // gives full duty.
      return period == 0 ? full : fan_.DutyFor(reference_10khz_ * 60 / period, full);
    }
    default:
      break;
  }
  // Reached by every other mode and by static speed without a target.
  return Fan::AutomaticDuty(millidegrees_, 0, full);
}

uint32_t InternalThermal::Period() const {
  const uint32_t rpm = Rpm();
  // A fan that does not turn reads 0, which also avoids dividing by zero.
  if (rpm == 0) return 0;
  const uint64_t set_pulses = kPulses.Extract(Value(layout_.target)) + 1;
  // Example: reference 2700, 2025 RPM, two pulses set and two on the fan give 2700 × 60 × 2 / (2 ×
  // 2025) = 80.
  return static_cast<uint32_t>(uint64_t{reference_10khz_} * 60 * set_pulses / (uint64_t{fan_.board().pulses} * rpm));
}

uint32_t InternalThermal::OnRead(const RegisterRow& row, uint32_t value) {
  if (row.offset == layout_.temperature) value = layout_.reading.Deposit(value, Reading());
  // Only bits 9-16 change; the rest keep the stored value.
  if (row.offset == layout_.duty) value = (value & ~kDutyMask) | (Duty() << kDutyShift & kDutyMask);
  // The nonzero test keeps layouts without a period register from rewriting a row at offset 0.
  if (row.offset == layout_.period && layout_.period != 0) value = Period();
  return value;
}

}  // namespace sim
