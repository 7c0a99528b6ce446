#pragma once
// Host services of the device library's PCI layer: configuration access by
// bus, device, function and offset (the offset cut to 8 bits), port I/O,
// memory fills and copies, a millisecond delay, levelled formatted output to
// the tool log, and test counters reported when the service goes.
// CPlatformServiceFerrun reaches configuration space through an access
// object of its own; GetPlatformService returns the one instance, built on
// first use and destroyed at exit.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "devlib/core/CDeviceAccess.h"

namespace devlib {

class CPlatformService {
 public:
  static constexpr size_t kPrintBufferSize = 128;

  CPlatformService() = default;
  virtual ~CPlatformService();
  CPlatformService(const CPlatformService&) = delete;
  CPlatformService& operator=(const CPlatformService&) = delete;

  // Configuration access; true when the access succeeded.
  virtual bool ReadPCIConfigDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                  uint32_t* value) = 0;
  virtual bool WritePCIConfigDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                   uint32_t value) = 0;
  virtual bool ReadPCIConfigWord(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                 uint16_t* value) = 0;
  virtual bool WritePCIConfigWord(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                  uint16_t value) = 0;
  virtual bool ReadPCIConfigByte(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                 uint8_t* value) = 0;
  virtual bool WritePCIConfigByte(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                  uint8_t value) = 0;

  // Waits the given number of milliseconds.
  virtual void Delay(uint32_t milliseconds);

  virtual uint32_t FillDwords(uint32_t* destination, uint32_t value, uint32_t count);
  virtual uint8_t* FillBytes(uint8_t* destination, int32_t value, uint32_t length);
  virtual uint32_t CopyDwords(uint32_t* destination, const uint32_t* source, uint32_t count);
  virtual uint32_t InvertDwords(uint32_t* data, uint32_t count);

  virtual uint8_t ReadPortByte(uint16_t port);
  virtual uint16_t ReadPortWord(uint16_t port);
  virtual uint32_t ReadPortDword(uint16_t port);
  virtual void WritePortByte(uint16_t port, uint8_t value);
  virtual void WritePortWord(uint16_t port, uint16_t value);
  virtual void WritePortDword(uint16_t port, uint32_t value);

  // Formats into a 128-byte buffer (longer text is cut) and writes it to the
  // log stream as it is. Level 1 prints only while verbose is on.
  virtual void VPrint(int32_t level, const char* format, va_list args);
  virtual void PrintLevel(int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  virtual void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual uint8_t SetVerbose(uint8_t on);
  virtual uint8_t SetFlag2(uint8_t on);
  virtual void PrintLevel2(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // "%20s : " with the label, then the format, both at level 2.
  virtual void PrintLabeled(const std::string& label, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Moves the collected text to the log, then flushes the output file (every
  // open stream when there is none).
  virtual void Flush();

  void TestPassed();
  void TestFailed();

  // Text collected for the next Flush.
  static std::ostringstream& Collected();

 private:
  int32_t testsRun_ = 0;
  int32_t testsPassed_ = 0;
  int32_t testsFailed_ = 0;
  uint8_t verbose_ = 1;
  uint8_t flag2_ = 1;
  FILE* outputFile_ = nullptr;
};

class CPlatformServiceFerrun : public CPlatformService {
 public:
  CPlatformServiceFerrun();
  ~CPlatformServiceFerrun() override;

  bool ReadPCIConfigDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                          uint32_t* value) override;
  bool WritePCIConfigDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                           uint32_t value) override;
  bool ReadPCIConfigWord(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                         uint16_t* value) override;
  bool WritePCIConfigWord(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                          uint16_t value) override;
  bool ReadPCIConfigByte(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                         uint8_t* value) override;
  bool WritePCIConfigByte(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                          uint8_t value) override;

 private:
  std::unique_ptr<CDeviceAccess> access_;
};

CPlatformService* GetPlatformService();

}  // namespace devlib
