#pragma once
// Everything the flash engine needs from the machine, gathered in one base
// class: a leveled debug log, PCI configuration access, opening a graphics
// adapter (BAR check and remapping, register and ROM apertures mapped) and
// closing it again with every change undone, register access through the
// register aperture, byte access to the ROM aperture, waits and a coarse
// timeout. The engine CFlash and the Kento I2C driver derive from it; the
// console front end embeds one for its tokenizer.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "hwaccess/DebugLog.h"
#include "hwaccess/Tokenizer.h"
#include "platform/PhysWindow.h"

namespace flash {

class COsDepend {
 public:
  // Size of the register and ROM apertures.
  static constexpr uint32_t kApertureSize = 0x20000;
  static constexpr uint8_t kNoDevice = 0xFF;

  // debugFile: where debug output goes (null or empty: standard output).
  COsDepend(const char* debugFile, uint32_t debugLevel);
  virtual ~COsDepend();
  COsDepend(const COsDepend&) = delete;
  COsDepend& operator=(const COsDepend&) = delete;

  // Debug log. Mode 1 follows the process-wide settings instead of this
  // object's own.
  virtual int16_t SetDebugMode(int16_t mode);
  virtual uint32_t SetDebugLevel(uint32_t threshold);
  virtual void SetDebugFile(const char* name);
  virtual int DebugPrint(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  virtual void DebugPause(uint32_t level);
  virtual void Delay(uint32_t milliseconds);
  virtual void WaitMicroseconds(uint32_t microseconds);

  // Tokens of the line-oriented text files, traced at debug level 1 (see
  // Tokenizer).
  virtual const char* GetToken(FILE* file);
  virtual size_t ReadToken(FILE* file, char* buffer, size_t size);
  virtual int NextLine(FILE* file);
  // Extra characters that separate tokens; none after construction.
  void SetDelimiters(const char* delimiters) { tokenizer_.SetDelimiters(delimiters); }
  const char* Delimiters() const { return tokenizer_.Delimiters(); }

  // Configuration space through PciCfgTable, automatic mechanism; the
  // register is cut to 8 bits. Reads answer all ones after a failure; writes
  // answer the status (0 or 0x87).
  virtual uint8_t ReadPCI8(uint8_t bus, uint8_t devfn, uint16_t reg);
  virtual uint16_t ReadPCI16(uint8_t bus, uint8_t devfn, uint16_t reg);
  virtual uint32_t ReadPCI32(uint8_t bus, uint8_t devfn, uint16_t reg);
  virtual int WritePCI8(uint8_t bus, uint8_t devfn, uint16_t reg, uint8_t value);
  virtual int WritePCI16(uint8_t bus, uint8_t devfn, uint16_t reg, uint16_t value);
  virtual int WritePCI32(uint8_t bus, uint8_t devfn, uint16_t reg, uint32_t value);

  // open = 1 opens the adapter (after closing the open one) and answers 1
  // when it is open; open = 0 closes it and answers 0. The seven filters are
  // the command line's -nopci, -noagp, -nopcie, -pcionly, -pci, -agp, -pcie.
  virtual int OpenDevice(uint8_t bus, uint8_t devfn, int16_t open, int16_t remap, int16_t noPci, int16_t noAgp,
                         int16_t noPcie, int16_t pciOnly, int16_t pci, int16_t agp, int16_t pcie);
  virtual uint8_t FindCapability(uint8_t bus, uint8_t devfn, const uint8_t* ids, uint8_t count, uint8_t skip);
  virtual int16_t CheckBARs(uint8_t bus, uint8_t devfn, int16_t remapPrefetchable, int16_t remapIo,
                            int16_t remapRegister, int16_t remapRom, int16_t trace);

  // Registers: dwords at byte offsets (offset & ~3) of the register aperture.
  // Without a register window, or outside it, reads answer 0xFFFFFFFF and
  // writes store nothing and answer 0. The drivers' pin and poll loops run
  // on these, so they are plain inline calls.
  uint32_t ReadReg(uint32_t offset) { return register_window_.Read32(offset & ~3u); }
  uint32_t WriteReg(uint32_t offset, uint32_t value) {
    return register_window_.Write32(offset & ~3u, value) ? value : 0;
  }
  virtual uint32_t ReadRegAlt(uint32_t offset);
  virtual uint32_t WriteRegAlt(uint32_t offset, uint32_t value);

  // The ROM aperture. Without a ROM window, or outside it, reads answer 255
  // and writes store nothing (WriteRomByte answers 0); block reads fill what
  // lies outside the window with 255.
  virtual int IsRomMapped();
  virtual uint8_t ReadRomByte(uint32_t offset);
  virtual void ReadRomBlock(uint32_t offset, uint8_t* destination, uint32_t length);
  virtual uint8_t WriteRomByte(uint32_t offset, uint8_t value);
  virtual void WriteRomBlock(uint32_t offset, const uint8_t* source, uint32_t length);

  virtual uint32_t ReadPort3B4();
  // Coarse timeout on the 91-per-second clock.
  virtual void SetTimeout(uint32_t seconds);
  virtual int IsTimedOut();
  // Copies from the legacy video BIOS at physical 0xC0000 + offset; bytes past
  // the first megabyte read 255.
  virtual void ReadVideoBios(uint32_t offset, uint8_t* destination, uint32_t length);

  // FlashLastError code, written by the engine and the drivers, read by the
  // front end, with its details.
  int32_t last_error = 0;
  uint32_t last_error_address = 0;  // the failing address or status
  uint32_t last_error_written = 0;
  uint32_t last_error_read = 0;

 private:
  static constexpr uint32_t kNothingSaved = 0xFFFFFFFF;
  static constexpr uint16_t kNoCommandSaved = 0xFFFF;

  // Kinds of bus an adapter counts as while it is opened.
  struct BusKind {
    bool plainPci = true;
    bool pciExpress = false;
    bool agp = false;
  };

  int Open(uint8_t bus, uint8_t devfn, int16_t remap, int16_t noPci, int16_t noAgp, int16_t noPcie,
           int16_t pciOnly, int16_t pci, int16_t agp, int16_t pcie);
  int Close();
  // The -noagp and -nopcie skips and the -pci, -agp, -pcie selections.
  bool PassesFilters(const BusKind& kind, int16_t noAgp, int16_t noPcie, int16_t pci, int16_t agp, int16_t pcie);
  bool HasCapability(uint8_t bus, uint8_t devfn, uint8_t id);
  void MapRegisterWindow(uint8_t bus, uint8_t devfn);
  uint8_t FindPrefetchableBar(uint8_t bus, uint8_t devfn);
  void RelocateRomBar(uint8_t bus, uint8_t devfn);
  bool MapRomWindow(uint8_t bus, uint8_t devfn);

  int16_t debug_mode_ = 0;
  DebugSettings debug_;
  hwaccess::Tokenizer tokenizer_;
  uint8_t open_bus_ = kNoDevice;
  uint8_t open_devfn_ = kNoDevice;
  uint8_t prefetch_bar_ = 0;  // configuration offset of the first prefetchable BAR
  uint32_t saved_prefetch_bar_ = kNothingSaved;
  uint32_t saved_rom_bar_ = kNothingSaved;
  uint16_t saved_command_ = kNoCommandSaved;
  platform::PhysWindow register_window_;
  platform::PhysWindow rom_window_;
  bool rom_without_aperture_ = false;  // ROM counted as present, nothing mapped
  uint32_t deadline_ = 0;
};

}  // namespace flash
