#pragma once
// The engine's error codes, kept in COsDepend's last_error: set by the engine
// and by the ROM-part drivers working for it, read by the front end.

#include <cstdint>

namespace flash {

enum FlashLastError : int32_t {
  FLASH_ERR_NONE = 0,
  FLASH_ERR_GENERAL = 1,
  FLASH_ERR_ERASE_ENGINE_BUSY = 2,
  FLASH_ERR_ERASE_ROM_BUSY = 3,
  FLASH_ERR_NOT_BLANK = 4,
  FLASH_ERR_WREN_ENGINE_BUSY = 5,
  FLASH_ERR_WREN_ROM_BUSY = 6,
  FLASH_ERR_WREN_NOT_SET = 7,
  FLASH_ERR_WRDI_ENGINE_BUSY = 8,
  FLASH_ERR_WRDI_ROM_BUSY = 9,
  FLASH_ERR_WREN_NOT_RESET = 10,
  FLASH_ERR_WRITE_ENGINE_BUSY = 11,
  FLASH_ERR_WRITE_ROM_BUSY = 12,
  FLASH_ERR_VERIFY = 13,
  FLASH_ERR_UNSUPPORTED = 14,
  FLASH_ERR_STATUS_TIMEOUT = 15,
  FLASH_ERR_PROTECTED = 16,
  FLASH_ERR_NO_ROM_WINDOW = 17,
};

}  // namespace flash
