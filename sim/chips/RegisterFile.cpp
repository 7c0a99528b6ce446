/*
 * Records claims by pointing each covered dword's owner slot at the claim, creating pages when
 * first touched.
 */
#include "sim/chips/RegisterFile.h"

#include <stdexcept>
#include <string>

namespace sim {

RegisterFile::Page& RegisterFile::TouchPage(uint32_t dword) {
  std::unique_ptr<Page>& page = pages_[dword / kPageDwords];
  if (!page) page = std::make_unique<Page>();
  return *page;
}

void RegisterFile::Claim(uint32_t offset, uint32_t length, RegionOps ops) {
  // Checking offset < kSize first keeps kSize - offset from wrapping; offset 0x1FFFC with length 8
  // fails.
  if (offset % 4 != 0 || length % 4 != 0 || length == 0 || offset >= kSize || kSize - offset < length) {
    throw std::invalid_argument("register claim at " + std::to_string(offset) + " of " + std::to_string(length) +
                                " bytes is not whole dwords inside the register file");
  }
  // Heap-held so owner pointers survive claims_ growing; later claims overwrite these slots.
  claims_.push_back(std::make_unique<Claimed>(Claimed{offset, offset + length, std::move(ops)}));
  const Claimed* claim = claims_.back().get();
  for (uint32_t dword = offset / 4; dword < (offset + length) / 4; ++dword) {
    TouchPage(dword).owner[dword % kPageDwords] = claim;
  }
}

}  // namespace sim
