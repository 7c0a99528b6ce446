// The platform service: configuration access by bus, device, function and
// offset on a sim machine, its levelled output to the log, its millisecond
// delay and the summary it leaves when it goes.

#include "devlib/core/CPlatformService.h"

#include <gtest/gtest.h>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CToolLog.h"
#include "DevlibFixtures.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"

using devlib_test::CapturedLog;
using testing_support::AdapterMachine;
using testing_support::InstalledMachine;
using testing_support::PlatformWith;
using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

namespace {

// The offset is cut to its low byte and aligned down to the access size. So 0x102 becomes 0x02,
// and a dword read at 0x02 reads 0x00. An absent function reads all ones, yet the call still
// reports success.
TEST(PlatformService, ConfigurationOffsetsAreCutAndAligned) {
  InstalledMachine m = AdapterMachine(R"({"device": "0x9400", "revision": "0x12"})");
  devlib::CPlatformServiceFerrun service;
  uint32_t dword = 0;
  uint16_t word = 0;
  uint8_t byte = 0;
  EXPECT_TRUE(service.ReadPCIConfigDword(1, 0, 0, 0x02, &dword));  // reads register 0x00
  EXPECT_EQ(dword, 0x94001F3Cu);
  EXPECT_TRUE(service.ReadPCIConfigWord(1, 0, 0, 0x102, &word));  // 0x102 reaches 0x02
  EXPECT_EQ(word, 0x9400u);
  EXPECT_TRUE(service.ReadPCIConfigByte(1, 0, 0, 0x08, &byte));
  EXPECT_EQ(byte, 0x12u);
  EXPECT_TRUE(service.ReadPCIConfigDword(1, 3, 0, 0, &dword));  // absent function
  EXPECT_EQ(dword, 0xFFFFFFFFu);
  EXPECT_TRUE(service.WritePCIConfigByte(1, 0, 0, 0x0D, 0x40));
  EXPECT_EQ(m->pci().ConfigRead(1, 0, 0x0D, 1), 0x40u);
}

// Level 1 is hidden at verbose 0, but PrintLevel2 still prints. PrintLabeled right-aligns the
// label in 20 columns. Print stops after 127 characters, so "|\n" is lost. Leaving the block
// destroys the service, which writes the summary into the now cleared log.
TEST(PlatformService, PrintsByLevelAndCutsLongText) {
  InstalledMachine m = PlatformWith();
  CapturedLog log;
  {
    devlib::CPlatformServiceFerrun service;
    service.PrintLevel(1, "one %d\n", 1);
    service.SetVerbose(0);
    service.PrintLevel(1, "hidden\n");
    service.PrintLevel2("two\n");
    service.SetVerbose(1);
    service.PrintLevel(1, "again\n");
    service.PrintLabeled("label", "%s\n", "value");
    service.Print("%s|\n", std::string(200, 'x').c_str());
    EXPECT_EQ(log.text.str(), "one 1\ntwo\nagain\n               label : value\n" + std::string(127, 'x'));
    log.text.str("");
  }
  const std::string rule(72, '=');
  EXPECT_EQ(log.text.str(), rule + "\nTest Summary :\n" + rule +
                                "\nNo of Tests RUN    : 0\nNo of Tests PASSED : 0\nNo of Tests FAILED : 0\n");
}

// The clock counts nanoseconds: Delay(30) must take at least 30 ms and at most 2 µs longer.
TEST(PlatformService, DelayWaitsMilliseconds) {
  InstalledMachine m = PlatformWith();
  devlib::CPlatformServiceFerrun service;
  const uint64_t start = m->clock().Now();
  service.Delay(30);
  EXPECT_GE(m->clock().Now() - start, 30000000u);
  EXPECT_LE(m->clock().Now() - start, 30002000u);
}

// Running in a temporary directory keeps any log file the service or the log creates out of the
// test's working directory.
TEST(PlatformService, OneInstanceAndTheLogExistsBesideIt) {
  TempDir dir;
  ScopedCurrentDir cwd(dir.path());
  InstalledMachine m = PlatformWith();
  EXPECT_EQ(devlib::GetPlatformService(), devlib::GetPlatformService());
  EXPECT_EQ(devlib::CToolLog::Instance(), devlib::CToolLog::Instance());
}

}  // namespace
