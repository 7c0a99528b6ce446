// The library's debug module on the fake host: result names, the log filter,
// the settings read from the registry, the register names and the string
// helpers.

#include <gtest/gtest.h>

#include <string>

#include "power/support/FakeKeciHost.h"
#include "power/core/KT_Debug.h"

namespace {

using power_test::FakeKeciHost;

// Tests in this fixture overwrite the debug settings that KT_GetDebugSettings points to. The
// fixture copies them on construction and writes the copy back on destruction, so the filter each
// test sets does not reach later tests. host_ collects the printed traces that the checks read.
class DebugModule : public ::testing::Test {
 protected:
  DebugModule() : saved_(*KT_GetDebugSettings()) {}
  ~DebugModule() override { *KT_GetDebugSettings() = saved_; }

  FakeKeciHost host_;
  KT_DebugSettings saved_;
};

TEST(ResultNames, EveryCodeHasItsNameAndOthersAreUnknown) {
  EXPECT_STREQ(KT_ResultToString(KT_Result_OK), "KT_Result_OK");
  EXPECT_STREQ(KT_ResultToString(KT_Result_TableImmediateExit), "KT_Result_TableImmediateExit");
  EXPECT_STREQ(KT_ResultToString(KT_Result_Retry), "KT_Result_Retry");
  EXPECT_STREQ(KT_ResultToString(0), "KT_Result_????");
  EXPECT_STREQ(KT_ResultToString(22), "KT_Result_????");
  EXPECT_STREQ(KT_ResultToString(0xFFFFFFFF), "KT_Result_????");
}

TEST_F(DebugModule, TheFilterPassesErrorsAndWarningsAndWhatTheBitsEnable) {
  struct Case {
    uint32_t sources, severities, destinations;
    uint32_t source, severity;
    bool logged;
  };
  // Severity 0 is treated as an error and 1 as a warning, and both print whatever the source and
  // severity masks hold. Any other severity needs its own bit in the severity mask and the
  // source's bit in the source mask. For example, 0x1D lacks bit 1, so source 1 is dropped, and
  // source 40 has no bit in a 32-bit mask.
  const Case cases[] = {
      {0x1F, 3, 1, 0, 0, true},    // error from any source
      {0x00, 0, 1, 2, 1, true},    // warnings pass regardless of the bits
      {0x1F, 3, 1, 1, 2, false},   // info needs its severity bit
      {0x1F, 7, 1, 1, 2, true},
      {0x1D, 7, 1, 1, 2, false},   // ... and its source bit
      {0x1F, 0x1F, 1, 4, 4, true},
      {0x1F, 0x1F, 1, 40, 4, false},  // a source past the mask
      {0x1F, 3, 0, 0, 0, false},   // destinations 0 silences errors too
  };
  // The first two settings are zeroed and the three masks come from the row. The traces are
  // cleared so that each row is judged only on its own output.
  for (const Case& c : cases) {
    *KT_GetDebugSettings() = {0, 0, c.sources, c.severities, c.destinations};
    host_.traces.clear();
    // When a row passes the filter, "%u" with 7 yields exactly "message 7\n"; when it does not,
    // nothing at all may be traced.
    KT_LogMessage(c.source, c.severity, "message %u\n", 7u);
    EXPECT_EQ(host_.Traces(), c.logged ? "message 7\n" : "") << c.source << "/" << c.severity;
  }
}

// A failed assertion prints "Assertion '<condition>' has failed: <message>" and a warning prints
// "'<condition>' is false: <message>", one line each.
TEST_F(DebugModule, AssertionsAndWarningsUseTheirTextsAndLongMessagesAreCut) {
  KT_AssertionFailed("(NULL != pHwMgr)", "Invalid Input!", "file.c", 12, "f");
  KT_AssertionWarning("FALSE", "Zero-size bios data table encountered.", "file.c", 13, "f");
  EXPECT_EQ(host_.Traces(),
            "Assertion '(NULL != pHwMgr)' has failed: Invalid Input!\n"
            "'FALSE' is false: Zero-size bios data table encountered.\n");
  *KT_GetDebugSettings() = {0, 0, 0x1F, 3, 0};
  // With destinations 0 even a failed assertion prints nothing, so the trace count stays at the
  // two lines above.
  KT_AssertionFailed("x", "y", "file.c", 1, "f");
  EXPECT_EQ(host_.traces.size(), 2u);

  *KT_GetDebugSettings() = {0, 0, 0x1F, 3, 1};
  // A 300-character message comes out as a single trace of 255 characters, so longer text is cut
  // rather than split.
  host_.traces.clear();
  KT_LogMessage(0, 0, "%s", std::string(300, 'x').c_str());
  ASSERT_EQ(host_.traces.size(), 1u);
  EXPECT_EQ(host_.traces[0], std::string(255, 'x'));
}

// Keys already in the registry replace the current values, and absent keys are read with the
// current value as their default. Afterwards all five keys are written back, which is why the
// stored map also holds KT_BreakOnWarn, KT_LogDestinations and KT_LogSourceEnabled.
TEST_F(DebugModule, SettingsAreReadWithTheirValuesAsDefaultsAndStored) {
  host_.keys["KT_LogSeverityEnabled"] = 0x1F;
  host_.keys["KT_BreakOnAssert"] = 1;
  EXPECT_EQ(KT_ReadDebugSettings(nullptr), KT_Result_OK);
  const KT_DebugSettings& s = *KT_GetDebugSettings();
  EXPECT_EQ(s.logSeverityEnabled, 0x1Fu);
  EXPECT_EQ(s.breakOnAssert, 1u);
  EXPECT_EQ(s.logSourceEnabled, 0x1Fu);
  const std::map<std::string, uint32_t> stored = {{"KT_BreakOnAssert", 1},       {"KT_BreakOnWarn", 0},
                                                  {"KT_LogDestinations", 1},     {"KT_LogSeverityEnabled", 0x1F},
                                                  {"KT_LogSourceEnabled", 0x1F}};
  EXPECT_EQ(host_.keys, stored);
}

// Index 0 resolves to mmMM_INDEX, the first row for that index. An index with no row gives
// "UNKNOWN", for example 0x2148, one past mmSCRATCH_REG7. The all-ones index instead gives an
// empty string.
TEST(RegisterNames, FirstRowOfAnIndexWinsAndOthersAreUnknown) {
  struct Case {
    uint32_t index;
    const char* name;
  };
  const Case cases[] = {
      {0x0, "mmMM_INDEX"},           {0x2140, "mmSCRATCH_REG0"},     {0x2147, "mmSCRATCH_REG7"},
      {0x2A, "mmROM_INDEX"},         {0x2B, "mmROM_DATA"},           {0xF0, "mmGENMO_WT"},
      {0x188, "mmSCLK_PWRMGT_CNTL"}, {0x5CF, "mmBIOS_SCRATCH_6"},    {0x1A20, "mmD2CRTC_CONTROL"},
      {0xF, "mmPCIE_PORT_DATA"},     {0x83, "UNKNOWN"},              {0x2148, "UNKNOWN"},
      {0xFFFFFFFF, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(KT_GetRegisterName(nullptr, c.index), c.name) << std::hex << c.index;
}

// KT_StrCmp returns the difference of the first differing characters. For example, 'd' minus 'c'
// is 1, and the terminator 0 minus 'c' is -'c'. Because characters compare signed, '\x80' counts
// as negative and sorts below 'a'. KT_BaseName cuts after the last '/' or '\\'.
TEST(StringHelpers, BehaveAsTheLibraryUsesThem) {
  EXPECT_EQ(KT_StrLen(""), 0u);
  EXPECT_EQ(KT_StrLen("abc"), 3u);
  const char* text = "a/b/c";
  EXPECT_EQ(KT_StrRChr(text, '/'), text + 3);
  EXPECT_EQ(KT_StrRChr(text, 'x'), nullptr);
  EXPECT_EQ(KT_StrCmp("abc", "abc"), 0);
  EXPECT_EQ(KT_StrCmp("abd", "abc"), 1);
  EXPECT_EQ(KT_StrCmp("ab", "abc"), -'c');
  EXPECT_LT(KT_StrCmp("\x80", "a"), 0);  // characters compare signed
  EXPECT_STREQ(KT_BaseName("dir/sub/file.c"), "file.c");
  EXPECT_STREQ(KT_BaseName("dir\\file.c"), "file.c");
  EXPECT_STREQ(KT_BaseName("file.c"), "file.c");
}

}  // namespace
