/*
 * Implements the platform service: the base forwards port I/O and delays to platform calls, runs
 * plain loops for fills and copies, formats levelled output into the tool log, and counts passed
 * and failed tests, printing the totals when it is destroyed. The Ferrun subclass maps
 * configuration reads and writes by bus, device, function and offset onto an access object it
 * makes through the OS factory, packing device and function into one byte. GetPlatformService
 * keeps one instance, after first making sure the log exists.
 */
#include "devlib/core/CPlatformService.h"

#include <string>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/COSDepFactory.h"
#include "devlib/core/CToolLog.h"
#include "devlib/core/Delay.h"
#include "hwaccess/PciConfig.h"
#include "platform/Platform.h"

namespace devlib {
namespace {

// Device goes to bits 3-7 and function to bits 0-2, e.g. device 8, function 1 gives 0x41; the cast
// keeps 8 bits.
uint8_t DevFn(uint32_t device, uint32_t function) { return static_cast<uint8_t>(device << 3 | function); }

}  // namespace

// Runs when the process-wide service is destroyed at exit, so the summary comes after all other
// output of the service.
CPlatformService::~CPlatformService() {
  const std::string rule(72, '=');
  Print("%s\n", rule.c_str());
  Print("Test Summary :\n");
  Print("%s\n", rule.c_str());
  Print("No of Tests RUN    : %d\n", testsRun_);
  Print("No of Tests PASSED : %d\n", testsPassed_);
  Print("No of Tests FAILED : %d\n", testsFailed_);
}

void CPlatformService::Delay(uint32_t milliseconds) { DelayMilliseconds(milliseconds); }

uint32_t CPlatformService::FillDwords(uint32_t* destination, uint32_t value, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) destination[i] = value;
  return count;
}

// Only the low byte of value is stored, e.g. 0x1FF writes 0xFF; returns the destination, while the
// dword helpers return the count.
uint8_t* CPlatformService::FillBytes(uint8_t* destination, int32_t value, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) destination[i] = static_cast<uint8_t>(value);
  return destination;
}

uint32_t CPlatformService::CopyDwords(uint32_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) destination[i] = source[i];
  return count;
}

uint32_t CPlatformService::InvertDwords(uint32_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) data[i] = ~data[i];
  return count;
}

uint8_t CPlatformService::ReadPortByte(uint16_t port) { return platform::In8(port); }
uint16_t CPlatformService::ReadPortWord(uint16_t port) { return platform::In16(port); }
uint32_t CPlatformService::ReadPortDword(uint16_t port) { return platform::In32(port); }
void CPlatformService::WritePortByte(uint16_t port, uint8_t value) { platform::Out8(port, value); }
void CPlatformService::WritePortWord(uint16_t port, uint16_t value) { platform::Out16(port, value); }
void CPlatformService::WritePortDword(uint16_t port, uint32_t value) { platform::Out32(port, value); }

void CPlatformService::VPrint(int32_t level, const char* format, va_list args) {
  // Level 1 text is dropped unless verbose_ is exactly 1; levels 0 and 2 always pass. Without a
  // trace stream nothing is printed.
  if (level == 1 && verbose_ != 1) return;
  std::ostream* log = TraceStream();
  if (log == nullptr) return;
  char buffer[kPrintBufferSize];
  // vsnprintf keeps at most 127 characters plus the terminator, so longer messages lose their
  // tail.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  *log << buffer;
  FlushLog();
}

void CPlatformService::PrintLevel(int32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrint(level, format, args);
  va_end(args);
}

void CPlatformService::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrint(0, format, args);
  va_end(args);
}

uint8_t CPlatformService::SetVerbose(uint8_t on) { return verbose_ = on; }
uint8_t CPlatformService::SetFlag2(uint8_t on) { return flag2_ = on; }

void CPlatformService::PrintLevel2(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrint(2, format, args);
  va_end(args);
}

void CPlatformService::PrintLabeled(const std::string& label, const char* format, ...) {
  // The label is right-aligned in 20 columns, e.g. "Bus" becomes 17 spaces then "Bus : ", written
  // as its own level 2 output before the caller's text.
  PrintLevel2("%20s : ", label.c_str());
  va_list args;
  va_start(args, format);
  VPrint(2, format, args);
  va_end(args);
}

std::ostringstream& CPlatformService::Collected() {
  static std::ostringstream text;
  return text;
}

void CPlatformService::Flush() {
  LogStream() << Collected().str();
  FlushLog();
  // clear() resets the state flags and str("") empties the text; both are needed so the next
  // collection starts from an empty, good stream.
  Collected().clear();
  Collected().str(std::string());
  std::fflush(outputFile_);
}

void CPlatformService::TestPassed() {
  ++testsPassed_;
  // Passes go straight to the log stream with endl, while failures go through Print with its level
  // check and buffer limit.
  LogStream() << "TESTPASSED! " << std::dec << testsRun_ << ", " << testsPassed_ << std::endl;
}

void CPlatformService::TestFailed() {
  ++testsFailed_;
  Print("TESTFAILED! %d, %d\n", testsRun_, testsFailed_);
}

CPlatformServiceFerrun::CPlatformServiceFerrun() : access_(GetOSDepFactory()->CreateDeviceAccess(0, 0, 0)) {}

// Releases the access object in the derived destructor, before the base destructor prints its
// summary.
CPlatformServiceFerrun::~CPlatformServiceFerrun() { access_.reset(); }

bool CPlatformServiceFerrun::ReadPCIConfigDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                                uint32_t* value) {
  *value = access_->ReadPCIReg32(static_cast<uint8_t>(bus), DevFn(device, function), offset & 0xFC);
  return true;
}

bool CPlatformServiceFerrun::WritePCIConfigDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                                 uint32_t value) {
  // Writes report true only when the access object returns kPciCfgSuccess.
  return access_->WritePCIReg32(static_cast<uint8_t>(bus), DevFn(device, function), offset & 0xFC, value) ==
         kPciCfgSuccess;
}

bool CPlatformServiceFerrun::ReadPCIConfigWord(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                               uint16_t* value) {
  *value = access_->ReadPCIReg16(static_cast<uint8_t>(bus), DevFn(device, function), static_cast<uint8_t>(offset));
  return true;
}

bool CPlatformServiceFerrun::WritePCIConfigWord(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                                uint16_t value) {
  return access_->WritePCIReg16(static_cast<uint8_t>(bus), DevFn(device, function), static_cast<uint8_t>(offset),
                                value) == kPciCfgSuccess;
}

bool CPlatformServiceFerrun::ReadPCIConfigByte(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                               uint8_t* value) {
  *value = access_->ReadPCIReg8(static_cast<uint8_t>(bus), DevFn(device, function), static_cast<uint8_t>(offset));
  return true;
}

bool CPlatformServiceFerrun::WritePCIConfigByte(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                                uint8_t value) {
  return access_->WritePCIReg8(static_cast<uint8_t>(bus), DevFn(device, function), static_cast<uint8_t>(offset),
                               value) == kPciCfgSuccess;
}

CPlatformService* GetPlatformService() {
  // The log is built first so that it outlives the service, which reports
  // to it at exit.
  CToolLog::Instance();
  static CPlatformServiceFerrun service;
  return &service;
}

}  // namespace devlib
