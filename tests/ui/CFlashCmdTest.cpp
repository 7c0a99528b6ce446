// The command object in the process: what its image getters add to the image
// code (the ROM header they note, the new-image fields), and its adapter
// table across enumerations on simulated PCs.

#include "flash/ui/CFlashCmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/BridgedAdapters.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

namespace {

using flash::CFlashCmd;
using testing_support::BridgedAdapters;
using testing_support::InstalledMachine;
using testing_support::MachineOfFile;
using testing_support::Rom;
using testing_support::TempDir;
using tools::BiosImageBuilder;
using tools::ImageLayout;

struct HeaderCase {
  const char* name;
  std::vector<uint8_t> image;
  int16_t qupa;
  bool header;  // the getters note the ROM header at the builder's place
};

TEST(CFlashCmdTest, TextGettersNoteTheRomHeaderOfTheImageTheyRead) {
  std::vector<uint8_t> invalid = BiosImageBuilder(ImageLayout::Qupa).Build();
  invalid[2] = 0;  // size byte 0: not a valid image
  const std::vector<HeaderCase> cases = {
      {"qupa", BiosImageBuilder(ImageLayout::Qupa).Build(), 1, true},
      {"legacy", BiosImageBuilder(ImageLayout::Legacy).Build(), 0, true},
      {"not valid", invalid, 7, false},
  };
  CFlashCmd cmd(nullptr, 0);
  using Getter = void (*)(CFlashCmd&, bios_image::Image);
  const std::vector<std::pair<const char*, Getter>> getters = {
      {"version", [](CFlashCmd& c, bios_image::Image i) { char out[64]; c.GetBIOSVersion(i, out); }},
      {"config", [](CFlashCmd& c, bios_image::Image i) { char out[64]; c.GetConfigName(i, out); }},
      {"product", [](CFlashCmd& c, bios_image::Image i) { char out[64]; c.GetProductName(i, out); }},
      {"image info", [](CFlashCmd& c, bios_image::Image i) { c.GetImageInfo(i); }},
  };
  for (const HeaderCase& test : cases) {
    for (const auto& [getter, call] : getters) {
      SCOPED_TRACE(std::string(test.name) + " / " + getter);
      cmd.m_bQupa = 7;
      cmd.m_pQupaHeader = nullptr;
      call(cmd, test.image);
      EXPECT_EQ(cmd.m_bQupa, test.qupa);
      EXPECT_EQ(cmd.m_pQupaHeader,
                test.header ? test.image.data() + BiosImageBuilder::kRomHeaderOffset : nullptr);
    }
  }
}

TEST(CFlashCmdTest, ImageInfoFillsTheNewImageFieldsWithTheirCuts) {
  const std::vector<uint8_t> image = BiosImageBuilder(ImageLayout::Legacy)
                                         .DeviceId(0x5B62)
                                         .PartNumber("113-B1234-001-EXTENDED-PART")
                                         .Date("2007/01/23 04:05:06 extra")
                                         .Texts({"\r\n113-B1234-001 Board", "VER012.034.000 C12345.BINX", ""})
                                         .Build();
  CFlashCmd cmd(nullptr, 0);
  EXPECT_EQ(cmd.GetImageInfo(image), 1);
  EXPECT_EQ(cmd.m_NewDeviceID, 0x5B62u);
  EXPECT_STREQ(cmd.m_szNewPartNumber, "113-B1234-001");
  EXPECT_STREQ(cmd.m_szNewDate, "2007/01/23 04:05");
  EXPECT_STREQ(cmd.m_szNewVersion, "012.034.000");
  // No name in the third text: the candidate behind the version is taken.
  EXPECT_STREQ(cmd.m_szNewConfigName, "C12345.BIN");
  EXPECT_STREQ(cmd.m_szNewProductName, "113-B1234-001 Board");
}

std::vector<uint8_t> QupaRom() {
  return BiosImageBuilder(ImageLayout::Qupa)
      .BiosSize(0xC000)
      .ImageSize(testing_support::kBridgedRomSize)
      .ConfigName("C17701.BIN")
      .Build();
}

TEST(CFlashCmdTest, EachEnumerationRefillsTheTableFromIndexZero) {
  TempDir dir;
  CFlashCmd cmd(nullptr, 0);
  {
    const auto path = BridgedAdapters(dir, Rom(0x5460, 0x3000, QupaRom()), Rom(0x5B60, 0x3001, QupaRom()));
    InstalledMachine machine = MachineOfFile(path);
    EXPECT_EQ(cmd.EnumerateAdapters(CFlashCmd::kScanAllBuses, 16, 0, 1), 2u);
    EXPECT_EQ(cmd.m_bValidBIOS[0], 1u);
    EXPECT_STREQ(cmd.m_szConfigName[0], "C17701.BIN");
    EXPECT_EQ(cmd.m_Bus[1], 0x90);
    // maxCount 0 asks for one adapter.
    EXPECT_EQ(cmd.EnumerateAdapters(CFlashCmd::kScanAllBuses, 0, 0, 1), 1u);
  }
  {
    // Another adapter now at index 0, with an erased ROM: nothing of the
    // earlier BIOS stays with it.
    const auto path = BridgedAdapters(dir, Rom(0x5B60, 0x3002), Rom(0x5460, 0x3003, QupaRom()));
    InstalledMachine machine = MachineOfFile(path);
    EXPECT_EQ(cmd.EnumerateAdapters(CFlashCmd::kScanAllBuses, 16, 0, 1), 2u);
    EXPECT_EQ(cmd.m_DeviceID[0], 0x5B60u);
    EXPECT_EQ(cmd.m_TestStatus[0], flash::FLASH_BLANK_FF);
    EXPECT_EQ(cmd.m_bValidBIOS[0], 0u);
    EXPECT_STREQ(cmd.m_szConfigName[0], "");
    EXPECT_EQ(cmd.m_bValidBIOS[1], 1u);

    // Selecting an adapter the table does not hold starts a new scan; one it
    // holds does not.
    EXPECT_EQ(cmd.SelectAdapter(1, CFlashCmd::kScanAllBuses), 1);
    cmd.Engine().CloseAccess();
    EXPECT_EQ(cmd.m_nAdapters, 2u);
    EXPECT_EQ(cmd.SelectAdapter(2, CFlashCmd::kScanAllBuses), 0);
    EXPECT_EQ(cmd.m_nAdapters, 2u);
  }
}

}  // namespace
