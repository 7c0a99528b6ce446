#pragma once
// The RLC microcode images the Zembra and Quessa power-state controls load
// into their chips word by word. The loader never interprets them. These are
// the project's own placeholder images: word i is the image's tag in the high
// 16 bits ("RZ" 0x525A for Zembra, "RQ" 0x5251 for Quessa) and i in the low
// 16 bits, so that every word is distinct and a dropped, repeated or
// misplaced word shows in the chip's RAM.

#include <array>
#include <cstddef>
#include <cstdint>

namespace devlib {

namespace rlc_detail {
template <size_t N>
constexpr std::array<uint32_t, N> Image(uint32_t tag) {
  std::array<uint32_t, N> words{};
  for (size_t i = 0; i < N; ++i) words[i] = tag << 16 | static_cast<uint32_t>(i);
  return words;
}
}  // namespace rlc_detail

inline constexpr std::array<uint32_t, 768> kZembraRlcMicrocode = rlc_detail::Image<768>(0x525A);
inline constexpr std::array<uint32_t, 1024> kQuessaRlcMicrocode = rlc_detail::Image<1024>(0x5251);

}  // namespace devlib
