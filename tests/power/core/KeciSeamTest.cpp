// The call-out seam: installing hosts, the default host of a program that
// links the device-library host, a host that serves nothing, the locking
// callbacks, and the data-table copy on the fake host's ROM.

#include <gtest/gtest.h>

#include <cstring>

#include "power/support/FakeKeciHost.h"
#include "power/core/KECI_Host.h"
#include "devlib/powerhost/KECI_DevlibHost.h"
#include "tools/BiosImageBuilder.h"

namespace {

using power_test::FakeKeciHost;

// KECI_SetHost returns the host that was installed before, and null installs the default, which is
// the device-library host because this program links it. Constructing the fake already installs
// its table, so installing that table again returns it. Once the fake goes out of scope the
// default is back, as the final call shows.
TEST(KeciSeam, SetHostAnswersThePreviousAndNullBringsBackTheDefault) {
  const KECI_Host* start = KECI_SetHost(nullptr);
  EXPECT_EQ(KECI_SetHost(nullptr), KECI_DevlibHost());  // linked, so the default
  {
    FakeKeciHost fake;
    EXPECT_EQ(KECI_SetHost(&FakeKeciHost::Table()), &FakeKeciHost::Table());
  }
  EXPECT_EQ(KECI_SetHost(start), KECI_DevlibHost());
}

// A value-initialized host serves no call. Each call returns its failure value (0, null or
// KT_Result_Failed) and leaves output arguments untouched, so value keeps 5. Each call also prints
// "<call> - Error: no call-out host installed" to stderr, which the test captures.
TEST(KeciSeam, AHostThatServesNothingFailsEveryCall) {
  static const KECI_Host nothing{};
  const KECI_Host* previous = KECI_SetHost(&nothing);
  testing::internal::CaptureStderr();
  uint32_t value = 5;
  EXPECT_EQ(KECI_ReadRegister(nullptr, 1), 0u);
  KECI_WriteRegister(nullptr, 1, 2);
  EXPECT_EQ(KECI_WaitForGuiIdle(nullptr), KT_Result_Failed);
  EXPECT_EQ(KECI_AllocateMemory(nullptr, 4, 1), nullptr);
  EXPECT_EQ(KECI_ReadRegistry(nullptr, "KT_A", &value, 1), KT_Result_Failed);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(KECI_IsVGAEnabledAdapter(nullptr), 0u);
  EXPECT_EQ(KECI_ExecuteBiosCmdTable(nullptr, 60, nullptr), KT_Result_Failed);
  KECI_DebugPrint("%d\n", 1);
  const std::string errors = testing::internal::GetCapturedStderr();
  KECI_SetHost(previous);
  EXPECT_NE(errors.find("KECI_ReadRegister - Error: no call-out host installed\n"), std::string::npos);
  EXPECT_NE(errors.find("KECI_DebugPrint - Error: no call-out host installed\n"), std::string::npos);
}

void Lock(void*) {}

// A lock without an unlock is rejected. The context keeps its null lock and the failed assertion
// is traced. A full pair stores both callbacks and the lock context.
TEST(KeciSeam, LockingCallbacksAreStoredOnlyInPairs) {
  FakeKeciHost host;
  KECI_Context context{};
  int owner = 0;
  KECI_SetLockingCallbacks(&context, &owner, Lock, nullptr);
  EXPECT_EQ(context.lock, nullptr);
  EXPECT_EQ(host.Traces(), "Assertion 'lock != NULL && unlock != NULL' has failed: invalid lock or unlock callback\n");
  KECI_SetLockingCallbacks(&context, &owner, Lock, Lock);
  EXPECT_EQ(context.lockContext, &owner);
  EXPECT_EQ(context.unlock, Lock);
}

// The copy starts with the table's own common header; its first two bytes are the size, 10, which
// is the four header bytes plus the six body bytes.
TEST(KeciSeam, DataTablesAreCopiedAndMissingOrEmptyOnesAllocateNothing) {
  FakeKeciHost host;
  host.rom = tools::BiosImageBuilder().BiosSize(0x1000).DataTable(4, {1, 2, 3, 4, 5, 6}).DataTable(9, {7}).Build();
  void* table = nullptr;
  ASSERT_EQ(KECI_RetrieveBiosDataTable(nullptr, 4, &table), KT_Result_OK);
  const uint8_t expected[] = {10, 0, 1, 1, 1, 2, 3, 4, 5, 6};  // the common header and the body
  EXPECT_EQ(std::memcmp(table, expected, sizeof expected), 0);
  KECI_ReleaseMemory(nullptr, table);

  // The list entry of table 9, then its size word set to 0.
  const uint32_t list = tools::BiosImageBuilder::kDataTableListOffset;
  // Entry 9 of the data-table list is read as a little-endian word at list + 4 + 2 * 9. Zeroing
  // the two bytes at that offset sets the table's size word to 0.
  const uint32_t at = host.rom[list + 4 + 18] | host.rom[list + 5 + 18] << 8;
  host.rom[at] = host.rom[at + 1] = 0;
  const int allocations = host.allocations;
  uint32_t offset = 0;
  // The lookup still finds the offset of the zero-size table; only the retrieve step rejects it.
  EXPECT_EQ(KECI_LookupDataTableOffset(nullptr, 9, &offset), KT_Result_OK);
  EXPECT_EQ(offset, at);
  // Each of these indexes yields KT_Result_BiosTableNotFound, including 9, whose size is now 0.
  // None of them allocates anything.
  for (uint32_t index : {5u, 9u, 33u, 34u, 40u, 0xFFFFFFFFu}) {
    EXPECT_EQ(KECI_RetrieveBiosDataTable(nullptr, index, &table), KT_Result_BiosTableNotFound) << index;
  }
  EXPECT_EQ(host.allocations, allocations);
  EXPECT_NE(host.Traces().find("'FALSE' is false: Zero-size bios data table encountered.\n"), std::string::npos);

  // With the image cut to 0x40 bytes the lookup can no longer read the ROM header, and the result
  // becomes KT_Result_Failed rather than KT_Result_BiosTableNotFound.
  host.rom.resize(0x40);  // the ROM header lies past the image
  EXPECT_EQ(KECI_RetrieveBiosDataTable(nullptr, 4, &table), KT_Result_Failed);
}

}  // namespace
