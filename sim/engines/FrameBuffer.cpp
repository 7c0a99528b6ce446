#include "sim/engines/FrameBuffer.h"

#include <algorithm>

namespace sim {

uint32_t FrameBuffer::Peek(uint64_t address) const {
  const uint64_t wrapped = Wrap(address);
  const auto found = pages_.find(wrapped / kPageBytes);
  return found == pages_.end() ? 0 : (*found->second)[wrapped % kPageBytes / 4];
}

void FrameBuffer::Poke(uint64_t address, uint32_t value) {
  const uint64_t wrapped = Wrap(address);
  PageAt(wrapped)[wrapped % kPageBytes / 4] = value;
}

FrameBuffer::Page& FrameBuffer::PageAt(uint64_t wrapped) {
  std::unique_ptr<Page>& page = pages_[wrapped / kPageBytes];
  if (!page) page = std::make_unique<Page>();
  return *page;
}

void FrameBuffer::CopyDwords(uint64_t source, uint64_t destination, uint64_t bytes) {
  // Page by page: a piece ends where either side leaves its page.
  while (bytes >= 4) {
    const uint64_t from = Wrap(source);
    const uint64_t to = Wrap(destination);
    const uint64_t piece =
        std::min({bytes & ~uint64_t{3}, kPageBytes - from % kPageBytes, kPageBytes - to % kPageBytes});
    const auto found = pages_.find(from / kPageBytes);
    const Page* origin = found == pages_.end() ? nullptr : found->second.get();
    Page& target = PageAt(to);
    for (uint64_t done = 0; done < piece; done += 4) {
      target[(to + done) % kPageBytes / 4] = origin == nullptr ? 0 : (*origin)[(from + done) % kPageBytes / 4];
    }
    source += piece;
    destination += piece;
    bytes -= piece;
  }
}

}  // namespace sim
