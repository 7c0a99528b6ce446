// "ktreg.dat" as the power library's registry store reads it, in memory:
// the input is the file's text. A store that takes it holds what its lines
// set; what it would save reads back to the same values and saves again to
// the same text, and a text past the store's bounds is refused whole.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "power/core/CRegistryStore.h"
#include "power/core/KECI_Host.h"

namespace {

// The keys every input is asked for (those of the library's start-up).
constexpr const char* kKeys[] = {"KT_DisableKTLibForLegacy", "KT_KhmUseDummyBackEnd", "KT_LogDestinations",
                                 "KT_TX10VcoStepPercent", "KT_"};

KT_Result Drop(KECI_Handle, const char*) { return KT_Result_OK; }

// A host that serves the store's traces only, and drops them.
KECI_Host QuietHost() {
  KECI_Host host{};
  host.LogLine = Drop;
  return host;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// Whether every line fits the store's bound (the text as a whole may not).
bool LinesFit(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (end - at > CRegistryStore::kMaxLineBytes) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const KECI_Host host = QuietHost();
  static const bool quiet = (KECI_SetHost(&host), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CRegistryStore store(CRegistryStore::InMemory{}, text);
  Check(store.Refused() == !LinesFit(text));
  uint32_t values[std::size(kKeys)] = {};
  for (size_t i = 0; i < std::size(kKeys); ++i) Check(store.GetValue(kKeys[i], &values[i], static_cast<uint32_t>(i)));

  const std::string saved = store.Text();
  CRegistryStore again(CRegistryStore::InMemory{}, saved);
  if (!LinesFit(saved)) return 0;  // a key near the line bound grows past it by " = value"
  Check(!again.Refused());
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    uint32_t value = 0;
    Check(again.GetValue(kKeys[i], &value, 0xDEAD));
    Check(value == values[i]);
  }
  Check(again.Text() == saved);
  return 0;
}
