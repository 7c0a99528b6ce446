#pragma once
// The divider codes of a Quessa PLL's feedback register: the feedback
// selector (bits 7-11) and the output selector (bits 17-19).

#include <cstdint>

namespace devlib {

// The feedback divider a selector stands for: 16, 17, 20 and 21 divide by
// 2 to 5; every other code by 1.
inline uint32_t QuessaFeedbackDivider(uint32_t selector) {
  switch (selector) {
    case 16: return 2;
    case 17: return 3;
    case 20: return 4;
    case 21: return 5;
    default: return 1;
  }
}

// The output divider: 2 to the selector's power for 0-4, else 1.
inline uint32_t QuessaOutputDivider(uint32_t selector) { return selector <= 4 ? 1u << selector : 1; }

}  // namespace devlib
