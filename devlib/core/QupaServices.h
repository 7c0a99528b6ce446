#pragma once
// The hardware services of the command-table interpreter: register, PLL and
// memory-controller access and delays on the current device of the device
// library (through its handle and the device-level flat functions), the
// frame-buffer and IO-mode services that read 0 and drop writes, the hooks
// that do nothing, and the heap memory of a running table's frame.

#include <cstddef>
#include <cstdint>

namespace devlib {

// Registers by dword index (byte offset index * 4, through the 64 KB window).
uint32_t QupaHw_ReadReg(uint32_t index);
void QupaHw_WriteReg(uint32_t index, uint32_t value);
// PLL and memory-controller registers by the index the table gives.
uint32_t QupaHw_ReadPLL(uint32_t index);
void QupaHw_WritePLL(uint32_t index, uint32_t value);
uint32_t QupaHw_ReadMC(uint32_t index);
void QupaHw_WriteMC(uint32_t index, uint32_t value);
void QupaHw_DelayMs(uint32_t milliseconds);
void QupaHw_DelayUs(uint32_t microseconds);
// The machine's time in microseconds (the platform's timer count), by which
// a run measures the time it has taken.
uint64_t QupaHw_NowUs();
// Frame-buffer operands and the registers of IO modes 1 and 2 (any width):
// reads give 0, writes are dropped.
uint32_t QupaHw_ReadFB(uint32_t index);
void QupaHw_WriteFB(uint32_t index, uint32_t value);
uint32_t QupaHw_ModeRead(uint32_t mode, uint32_t index);
void QupaHw_ModeWrite(uint32_t mode, uint32_t index, uint32_t value);
void QupaHw_Hook(uint32_t operand);
// n zero-filled bytes from the heap; null when the heap has none (or n is 0).
void* QupaHw_AllocWorkspace(size_t n);
void QupaHw_FreeWorkspace(void* block);

}  // namespace devlib
