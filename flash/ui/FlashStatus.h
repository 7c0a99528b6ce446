#pragma once
// Result of every command handler and of the command object's operations and
// states. The values are fixed: batch scripts see them through the exit code
// and the package runner decides on them.

namespace flash {

enum FlashStatus : int {
  FLASH_OK = 0,
  FLASH_USAGE = 1,
  FLASH_NO_ADAPTER = 2,
  FLASH_NOT_DETECTED = 3,
  FLASH_ALREADY_PROGRAMMED = 4,
  FLASH_ERASE = 5,
  FLASH_DECIDE = 6,
  FLASH_NOT_ERASED = 7,
  FLASH_WRITE = 8,
  FLASH_FILE_ERROR = 9,
  FLASH_READ_FAILED = 10,
  FLASH_SII_FIRMWARE = 11,
  FLASH_SII_CHUNK = 12,
  FLASH_SII_CRC = 14,
  FLASH_SII_DONE = 15,
  FLASH_MEM_MISMATCH = 18,
  FLASH_MEM_OK = 19,
  FLASH_SSID_MISMATCH = 20,
  FLASH_SSID_OK = 21,
  FLASH_PN_MISMATCH = 22,
  FLASH_PN_OK = 23,
  FLASH_INVALID_IMAGE = 24,
  FLASH_UNSUPPORTED = 25,
  FLASH_FAILED = 26,
  FLASH_BLANK_FF = 27,
  FLASH_BLANK_00 = 28,
  FLASH_SW_PROTECT_FAIL = 29,
  FLASH_HW_PROTECT_FAIL = 30,
};

}  // namespace flash
