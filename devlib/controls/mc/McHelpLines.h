/*
 * Builds the help text of each memory-controller family as one flat array at compile time, by
 * joining the shared block with a family tail. kQuessa and kTalmo each add their own tail to
 * kCommon, but kLorvin adds its tail to the already joined kTalmo. So kLorvin holds 16 + 26 + 1 =
 * 43 lines, and any change to kCommon or kTalmoOwn shows up in it too. Every array holds
 * string-literal pointers, and its size comes from its initialiser, so no storage is built at run
 * time.
 */
#pragma once
// The help lines of the memory-controller families, as PrintHelp shows
// them: the first sixteen are shared; the Quessa lines follow them with its
// own, the Talmo lines with the pad options of the Talmo model, and the
// Lorvin lines are the Talmo lines with the AC-timing option.

#include <array>
#include <cstddef>

namespace devlib {
namespace mc_help {

// Class template argument deduction makes this std::array<const char*, 16>. Join accepts only that
// element type, so every entry must stay a plain string literal: a std::string or string_view
// entry would change the deduced type and Join would no longer match.
constexpr std::array kCommon = {
    "MC Functions",
    " ",
    "<options>:",
    "  -mccfg            Display memory configuration information",
    "  -mcchannel=<ch>   Set memory channel configuration to <ch>",
    "  -mccolbit=<val>   Set column configuration to <val>",
    "  -mcrowbit=<val>   Set row configuration to <val>",
    "  -mcrank=<val>     Set rank configuration to <val>",
    "  -mcbank=<val>     Set bank configuration to <val>",
    "  -mcreg=<off,val>  Write a value 'val' to register at offset 'off'",
    "  -mcregb=<off,val> Broadcast 'val' to register group at offset 'off'",
    "  -mcregdump=fn     Dump MC registers to a file 'fn' or to the display",
    "  -mcregload=<fn>   Load MC registers from a file 'fn'",
    "  -mcsetting        Display MC settings",
    "  -mcclksync        Sync MC clock",
    "  -mcadllrst        Reset ASIC DLL",
};

// 24 lines. Its write-delay ranges (0-f) and its -mcdrv/-mcstr argument forms differ from the
// Talmo tail, so merging the two tails would change what one family prints.
constexpr std::array kQuessaOwn = {
    "  -mcsize=<val>     Set memory size to <val>(16, 32, 64, 128, 256, 512, 1024MB)",
    "  -mcdlladj=<val>   Set DLL ADJ value for read data and strobe",
    "  -mcmadj=<val>     Set MADJ value for read strobe",
    "  -mcrdqsdly=<val>  Set rdqs delay",
    "  -mcrdqdly=<val>   Set rdq delay",
    "  -mcwdly=<0-f>     Set write delay for all",
    "  -mcwdlyclk=<0-f>  Set write delay for clock",
    "  -mcwdlyadd=<0-f>  Set write delay for address",
    "  -mcwdlycmd=<0-f>  Set write delay for command",
    "  -mcwdlydq=<0-f>   Set write delay for data",
    "  -mcwdlyqs=<0-f>   Set write delay for strobe",
    "  -mcdrv=<p>        Set driver impedance for all but clock",
    "  -mcdrvcmd=<p>     Set driver impedance for command, address and clock",
    "  -mcdrvdq=<p>      Set driver impedance for data and strobe",
    "  -mcstr=<nnpp>     Set buffer strength or offset for all but clock",
    "  -mcstrclk=<nnpp>  Set buffer strength or offset for clock",
    "  -mcstrcmd=<nnpp>  Set buffer strength or offset for command and address",
    "  -mcstrdq=<nnpp>   Set buffer strength or offset for data",
    "  -mcstrqs=<nnpp>   Set buffer strength or offset for strobe",
    "  -mcterm=<p>       Set termination for data and strobe",
    "  -mcac             Display memory AC timing",
    "  -mcvrefext        Use external VREF",
    "  -mcvrefintdq=<val,off> Use internal strobe VREF, val=50|70, off=0x0-0xf",
    "  -mcvrefintqs=<val,off> Use internal data VREF, val=50|60|70, off=0x0-0xf",
};

// 26 lines, which gives kTalmo 42 entries. kLorvin is built on kTalmo, so a line added here also
// appears in the Lorvin help.
constexpr std::array kTalmoOwn = {
    "  -mcsize=<val>     Set memory size to <val>(16, 32, 64, 128, 256, 512, 1024 MB)",
    "  -mcadj=<qs1,qs2>  Set ADJ value for read QS1 and QS2",
    "  -mcmadj=<val>     Set MADJ value for read strobe",
    "  -mcwdly=<0-7>     Set write delay for all",
    "  -mcwdlyclk=<0-7>  Set write delay for clock",
    "  -mcwdlyadd=<0-7>  Set write delay for address",
    "  -mcwdlycmd=<0-7>  Set write delay for command",
    "  -mcwdlydq=<0-7>   Set write delay for data",
    "  -mcwdlyqs=<0-7>   Set write delay for strobe",
    "  -mcautocal=<on/off>  Turn autocal on or off",
    "  -mcrcvdc=<0-3>    Set receiver duty for data and strobe",
    "  -mcrcvdcdq=<0-3>  Set receiver duty for data",
    "  -mcrcvdcqs=<0-3>  Set receiver duty for strobe",
    "  -mcdrv=<np>       Set driver impedance for all but clock",
    "  -mcdrvclk=<np>    Set driver impedance for clock",
    "  -mcdrvcmd=<np>    Set driver impedance for command and address",
    "  -mcdrvdq=<np>     Set driver impedance for data",
    "  -mcdrvqs=<np>     Set driver impedance for strobe",
    "  -mcstr=<np>       Set buffer strength or offset for all but clock",
    "  -mcstrclk=<np>    Set buffer strength or offset for clock",
    "  -mcstrcmd=<np>    Set buffer strength or offset for command and address",
    "  -mcstrdq=<np>     Set buffer strength or offset for data",
    "  -mcstrqs=<np>     Set buffer strength or offset for strobe",
    "  -mcterm=<np>      Set termination for data and strobe",
    "  -mctermdq=<np>    Set termination for data",
    "  -mctermqs=<np>    Set termination for strobe",
};

// A one-element array, so it can go through Join like the other tails.
constexpr std::array kLorvinOwn = {
    "  -mcac             Display memory AC timing",
};

// Concatenates two arrays at compile time. A and B are deduced from the arguments, so the result
// type carries A + B, and the order is kept: all of a's lines, then all of b's.
template <size_t A, size_t B>
constexpr std::array<const char*, A + B> Join(const std::array<const char*, A>& a,
                                              const std::array<const char*, B>& b) {
  // Value-initialised, so each slot starts as a null pointer. The two loops together fill all A +
  // B slots, so no null is left in the result.
  std::array<const char*, A + B> out{};
  for (size_t i = 0; i < A; ++i) out[i] = a[i];
  for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// The inputs are constexpr, so each Join runs as a constant expression, and an element-type
// mismatch fails to compile right here.
constexpr auto kQuessa = Join(kCommon, kQuessaOwn);
constexpr auto kTalmo = Join(kCommon, kTalmoOwn);
// Joins onto kTalmo rather than kCommon, so the Lorvin help is the whole Talmo help plus one line:
// 42 + 1 = 43 entries.
constexpr auto kLorvin = Join(kTalmo, kLorvinOwn);

}  // namespace mc_help
}  // namespace devlib
