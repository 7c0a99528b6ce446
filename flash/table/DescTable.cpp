/*
 * Builds and searches a description table held in two vectors, record words and pool bytes, whose
 * capacities are fixed at construction. Append and AddString keep to those capacities and report
 * failure instead of growing. Every search steps record by record through the length table,
 * relying on each stored type code being known, which Append's check ensures.
 */
#include "flash/table/DescTable.h"

#include <algorithm>

namespace flash {

// reserve only preallocates; the limits themselves are kept by Append and AddString through
// areaWords_ and poolBytes_.
DescTable::DescTable(size_t areaWords, size_t poolBytes) : areaWords_(areaWords), poolBytes_(poolBytes) {
  words_.reserve(areaWords_);
  pool_.reserve(poolBytes_);
}

void DescTable::Clear() {
  words_.clear();
  pool_.clear();
}

bool DescTable::Append(RecordType type, std::initializer_list<uint32_t> args) {
  return Append(static_cast<uint32_t>(type), args.begin(), args.size());
}

bool DescTable::Append(uint32_t type, const uint32_t* args, size_t count) {
  const uint32_t length = RecordWords(type);
  // A length of 0 marks an unknown type code; the argument count must be exactly length - 1.
  if (length == 0 || count + 1 != length) return false;
  // One word stays free for the END that Terminate adds.
  if (words_.size() + length + 1 > areaWords_) return false;
  words_.push_back(type);
  words_.insert(words_.end(), args, args + count);
  return true;
}

void DescTable::Terminate() {
  // Adds nothing when the area is already full.
  if (words_.size() < areaWords_) words_.push_back(static_cast<uint32_t>(RecordType::END));
}

std::optional<uint32_t> DescTable::AddString(std::string_view text) {
  // The NUL is counted, so n bytes of text need n + 1 free bytes; the index returned is the byte
  // offset of the first character.
  if (pool_.size() + text.size() + 1 > poolBytes_) return std::nullopt;
  const auto index = static_cast<uint32_t>(pool_.size());
  pool_.insert(pool_.end(), text.begin(), text.end());
  pool_.push_back('\0');
  return index;
}

const char* DescTable::String(uint32_t index) const {
  // An index inside the pool but not at a string's start yields the tail of that string.
  return index < pool_.size() ? pool_.data() + index : "";
}

std::optional<size_t> DescTable::FindRecord(uint32_t type, size_t from, size_t limit) const {
  const size_t end = std::min(limit, words_.size());
  // Steps by each record's length; END, an unknown code or the end of the range stops the search
  // with no result.
  for (size_t pos = from; pos < end;) {
    const uint32_t here = words_[pos];
    if (here == type) return pos;
    if (here == static_cast<uint32_t>(RecordType::END) || RecordWords(here) == 0) break;
    pos += RecordWords(here);
  }
  return std::nullopt;
}

std::optional<size_t> DescTable::FindGroup(RecordType header, uint32_t id) const {
  // A header whose argument 0 differs is skipped with Next, so the first matching header in table
  // order wins.
  for (auto pos = FindRecord(header); pos; pos = FindRecord(header, Next(*pos))) {
    if (Arg(*pos, 0) == id) return Next(*pos);
  }
  return std::nullopt;
}

std::optional<TypeTableEntry> DescTable::TypeEntryAt(size_t pos) const {
  const uint32_t type = Type(pos);
  // TYPE_TABLE_ENTRY2 carries the sub-table id as argument 7; a plain entry gets 0.
  const bool second = type == static_cast<uint32_t>(RecordType::TYPE_TABLE_ENTRY2);
  if (!second && type != static_cast<uint32_t>(RecordType::TYPE_TABLE_ENTRY)) return std::nullopt;
  return TypeTableEntry{Arg(pos, 0), Arg(pos, 1), StringArg(pos, 2), Arg(pos, 3),
                        Arg(pos, 4), Arg(pos, 5), Arg(pos, 6), second ? Arg(pos, 7) : 0};
}

std::optional<TypeTableEntry> DescTable::MatchTypeEntry(size_t firstEntry, uint32_t straps) const {
  // The walk ends at the first record that is not a type-table entry. Example: straps 0x5 with
  // mask 0x4 and value 0x4 match, since 0x5 & 0x4 = 0x4.
  for (size_t pos = firstEntry; auto entry = TypeEntryAt(pos); pos = Next(pos)) {
    if ((straps & entry->strapMask) == (entry->strapValue & entry->strapMask)) return entry;
  }
  return std::nullopt;
}

std::optional<ParallelPart> DescTable::FindParallelPart(uint16_t jedecId) const {
  const auto type = RecordType::PARALLEL;
  for (auto pos = FindRecord(type); pos; pos = FindRecord(type, Next(*pos))) {
    // Argument 0 is compared as a full word, so a record value above 0xFFFF never matches.
    if (Arg(*pos, 0) == jedecId) {
      return ParallelPart{jedecId, StringArg(*pos, 1), Arg(*pos, 2), Arg(*pos, 3)};
    }
  }
  return std::nullopt;
}

}  // namespace flash
