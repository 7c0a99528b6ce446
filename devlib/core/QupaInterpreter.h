#pragma once
// The command-table interpreter: runs one command table of a Qupa video-BIOS
// image, with every table it calls, on the current device through the
// interpreter's hardware services (QupaServices.h).
//
// A run works on a parameter space of its own, kQupaParameterSpaceDwords
// dwords, zeroed; the caller's block (parameterSpaceDwords dwords at
// parameterSpace) is copied to its start before the run and back after it,
// whatever the run's end (a block given with a length of 0 fails the run,
// traced, before anything runs). A called table sees the space moved forward by the
// caller's declared parameter dwords, so nothing a table does reaches past
// the caller's block. Every read of the image, work-space slot and
// parameter-space index is checked; a run also ends when it has executed
// kQupaInstructionBudget instructions or its delays would pass
// kQupaDelayBudgetUs (a jump loop, or a poll on a register that never
// changes, with or without a delay in it).

#include <cstdint>

namespace devlib {

struct QupaParserParams {
  uint32_t* parameterSpace;       // the caller's block
  uint32_t parameterSpaceDwords;  // its length
  uint8_t* biosImage;             // a device's image buffer (kQupaImageSize bytes)
};

// Statuses of a run.
enum QupaStatus : uint32_t {
  kQupaStatusOk = 0,              // the table ran to its end, or the image does not hold it
  kQupaStatusBadOpcode = 0x81,    // opcode 0 or above 122
  kQupaStatusUnsupported = 0x82,  // opcodes 83, 99, 100, 101
  kQupaStatusAbsentTable = 0x83,  // a table to be entered is absent
  kQupaStatusNoMemory = 0x87,     // a table's frame and work space could not be allocated
  kQupaStatusOutOfBounds = 0x88,  // a read outside the image, work space or parameter space,
                                  // or calls nested deeper than kQupaCallDepth
  kQupaStatusBudgetSpent = 0x89,  // the run spent its instruction or delay budget
  kQupaStatusEmptyBlock = 0x8A,   // a caller's block of 0 dwords: nothing would reach it or come back
};

constexpr uint32_t kQupaParameterSpaceDwords = 256;
constexpr uint32_t kQupaInstructionBudget = 1000000;
constexpr uint64_t kQupaDelayBudgetUs = 10000000;
constexpr uint32_t kQupaCallDepth = 64;

// Runs command table `index` of params->biosImage; the caller's block keeps
// what the run left in it.
uint32_t QupaRunCommandTable(QupaParserParams* params, uint8_t index);

}  // namespace devlib
