#include "sim/engines/GpioPads.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

// A board device that pulls chosen wires low and counts output changes.
class Puller : public GpioPinDevice {
 public:
  void OutputsChanged(GpioPads&) override { ++changes; }
  bool Line(GpioPads&, int pin) override { return (pulled >> pin & 1) == 0; }
  uint32_t pulled = 0;
  int changes = 0;
};

TEST(GpioPadsTest, WiresFollowDriversPullUpsAndDevices) {
  GpioPads pads(0x7E40);
  Puller puller;
  pads.Attach(puller);
  EXPECT_TRUE(pads.Claims(0x7E4C));
  EXPECT_FALSE(pads.Claims(0x7E50));
  EXPECT_FALSE(pads.Claims(0x7E3C));

  pads.Write(0x7E44, 0x0000'0002);  // values: pin 1 high, others low
  pads.Write(0x7E48, 0x0000'0003);  // outputs of pins 0 and 1 on
  EXPECT_EQ(puller.changes, 2);
  EXPECT_EQ(pads.Driven(0), PadDrive::kLow);
  EXPECT_EQ(pads.Driven(1), PadDrive::kHigh);
  EXPECT_EQ(pads.Driven(2), PadDrive::kFloat);
  // Pin 0 driven low, pin 1 driven high, the rest pulled up.
  EXPECT_EQ(pads.Read(0x7E4C), 0xFFFF'FFFEu);

  puller.pulled = 0x0000'0006;  // a device pulls pins 1 and 2 low
  EXPECT_EQ(pads.Read(0x7E4C), 0xFFFF'FFF8u);
  EXPECT_FALSE(pads.Level(2));

  pads.Write(0x7E4C, 0);  // the input register is read only
  EXPECT_EQ(puller.changes, 2);
  EXPECT_EQ(pads.Read(0x7E48), 3u);
  EXPECT_EQ(pads.Read(0x7E44), 2u);
}

}  // namespace
}  // namespace sim
