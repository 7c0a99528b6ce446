/*
 * Builds a self-extracting package in two steps that must come in this order. ReadDescription
 * reads the description line by line with '=' as the tokenizer's first delimiter, stopping at the
 * first error after printing it. It collects the output name, the banner, the command block and
 * the referenced image bytes. Each command record holds an argument count, an image offset and an
 * image size, then zero-terminated arguments. Assemble then appends banner, command block and
 * images to the program bytes and writes the package header, with its offsets and checksum, at the
 * given position.
 */
#include "flash/ui/PackageBuilder.h"

#include <strings.h>

#include <cstring>

#include "flash/ui/CFlashUI.h"
#include "flash/ui/Console.h"
#include "flash/ui/Package.h"

namespace flash {
namespace {

constexpr size_t kKeywordSize = 32;   // at most 31 characters
constexpr size_t kFileNameSize = 64;  // at most 63
constexpr size_t kBannerSize = 128;   // at most 127
constexpr size_t kArgumentSize = 32;  // at most 31; longer tokens are cut

// The tokenizer's delimiters for the length of a description: the first one
// stands for '=' and is restored at the end.
class EqualsDelimiter {
 public:
  explicit EqualsDelimiter(hwaccess::Tokenizer& tokenizer) : tokenizer_(tokenizer), saved_(tokenizer.Delimiters()) {
    // An empty delimiter set becomes just "="; otherwise only the first delimiter is replaced and
    // the others stay.
    std::string delimiters = saved_.empty() ? std::string("=") : saved_;
    delimiters[0] = '=';
    tokenizer_.SetDelimiters(delimiters);
  }
  ~EqualsDelimiter() { tokenizer_.SetDelimiters(saved_); }
  EqualsDelimiter(const EqualsDelimiter&) = delete;
  EqualsDelimiter& operator=(const EqualsDelimiter&) = delete;

 private:
  hwaccess::Tokenizer& tokenizer_;
  std::string saved_;
};

void Append32(std::vector<uint8_t>& block, uint32_t value) {
  for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Put32(std::vector<uint8_t>& block, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

PackageBuilder::PackageBuilder(CFlashUI& ui, std::FILE* log, hwaccess::Tokenizer& tokenizer)
    : ui_(ui), log_(log), tokenizer_(tokenizer) {}

bool PackageBuilder::ReadDescription(std::FILE* file) {
  bool ok = true;
  {
    // Lives until the end of the inner block, so the tokenizer gets its delimiters back before the
    // checks below, also when a line fails.
    const EqualsDelimiter equals(tokenizer_);
    do {
      ++line_;
      char keyword[kKeywordSize];
      if (tokenizer_.ReadToken(file, keyword, sizeof keyword) == 0) continue;
      if (std::strncmp(keyword, "//", 2) == 0) continue;
      if (strcasecmp(keyword, "outfile") == 0) {
        ok = ReadOutfile(file);
      } else if (strcasecmp(keyword, "infile") == 0) {
        ok = ReadInfile(file);
      } else if (strcasecmp(keyword, "banner") == 0) {
        ok = ReadBanner(file);
      } else if (strcasecmp(keyword, "command") == 0) {
        ok = ReadCommand(file, keyword);
      } else {
        ui_.Print(log_, "Line %d: Invalid keyword \"%s\".\n", line_, keyword);
        ok = false;
      }
    } while (ok && tokenizer_.NextLine(file) != 0);
  }
  if (!ok) return false;
  // The last infile counts only once a command has referred to it, and the resize drops
  // unreferenced bytes and the spare room ReadInfile made. Example: infile a (100 bytes), a
  // command naming infile, then infile b (50 bytes) with no command. Reading b moves imageTotal_
  // to 100 and puts b at 100..149, and here images_ is cut back to 100 bytes, so b is not stored.
  if (imagePending_) imageTotal_ += lastImageSize_;
  images_.resize(imageTotal_);

  if (commandCount_ == 0) return Missing("No command found in config file.\n");
  if (outputName_.empty()) return Missing("No outfile in config file.\n");
  if (!haveBanner_) return Missing("No banner in config file.\n");
  return true;
}

bool PackageBuilder::Missing(const char* message) {
  ui_.Print(log_, "%s", message);
  return false;
}

// A name longer than the package's field is refused: cut short it would
// name another file.
bool PackageBuilder::ReadFileName(std::FILE* file, const char* keyword, char (&name)[hwaccess::Tokenizer::kTokenSize]) {
  const size_t length = tokenizer_.ReadToken(file, name, sizeof name);
  if (length == 0) {
    ui_.Print(log_, "Line %d: Invalid %s entry\n", line_, keyword);
    return false;
  }
  if (length >= kFileNameSize) {
    ui_.Print(log_, "Line %d: %s name longer than %d characters\n", line_, keyword,
              static_cast<int>(kFileNameSize - 1));
    return false;
  }
  return true;
}

bool PackageBuilder::ReadOutfile(std::FILE* file) {
  char name[hwaccess::Tokenizer::kTokenSize];
  if (!ReadFileName(file, "outfile", name)) return false;
  outputName_ = name;
  return true;
}

bool PackageBuilder::ReadInfile(std::FILE* file) {
  char name[hwaccess::Tokenizer::kTokenSize];
  if (!ReadFileName(file, "infile", name)) return false;
  std::FILE* image = std::fopen(name, "rb");
  if (image == nullptr) {
    ui_.Print(log_, "Infile %s not found.\n", name);
    return false;
  }
  // The previous image is committed only if a command referred to it; otherwise the new image
  // overwrites it at the same offset.
  if (imagePending_) {
    imageTotal_ += lastImageSize_;
    imagePending_ = false;
  }
  // One byte more than the room left shows an image that would be cut.
  const size_t room = kMaxPackageImages - imageTotal_;
  images_.resize(size_t{imageTotal_} + room + 1);
  const size_t read = std::fread(images_.data() + imageTotal_, 1, room + 1, image);
  std::fclose(image);
  if (read == 0) {
    ui_.Print(log_, "No data in Infile %s.\n", name);
    return false;
  }
  if (read > room) {
    ui_.Print(log_, "Infile %s does not fit in the package.\n", name);
    return false;
  }
  lastImageSize_ = static_cast<uint32_t>(read);
  return true;
}

bool PackageBuilder::ReadBanner(std::FILE* file) {
  char banner[kBannerSize];
  if (tokenizer_.ReadToken(file, banner, sizeof banner) == 0) {
    ui_.Print(log_, "Line %d: Invalid banner entry\n", line_);
    return false;
  }
  // Assemble stores the banner with its terminating zero, which the package check looks for before
  // the command block.
  banner_ = banner;
  haveBanner_ = true;
  return true;
}

bool PackageBuilder::ReadCommand(std::FILE* file, const char* keyword) {
  ConsoleText(keyword);
  std::vector<uint8_t> record;
  Append32(record, 0);  // argument count, stored at the end
  Append32(record, 0);  // image offset
  Append32(record, 0);  // image size
  uint32_t count = 0;
  char token[kArgumentSize];
  while (tokenizer_.ReadToken(file, token, sizeof token) != 0) {
    ConsoleText(std::string(" ") + token);
    record.insert(record.end(), token, token + std::strlen(token) + 1);
    ++count;
    // An argument infile (case ignored) ties the record to the last image read; its offset is the
    // current imageTotal_, where that image lies in images_.
    if (strcasecmp(token, "infile") != 0) continue;
    if (lastImageSize_ == 0) {
      ui_.Print(log_, "Line %d: no infile data\n", line_);
      return false;
    }
    Put32(record, 4, imageTotal_);
    Put32(record, 8, lastImageSize_);
    imagePending_ = true;
  }
  if (count == 0) {
    ui_.Print(log_, "Line %d: command line empty\n", line_);
    return false;
  }
  if (count > kMaxStoredArguments) {
    ui_.Print(log_, "Line %d: more than %u command arguments\n", line_, kMaxStoredArguments);
    return false;
  }
  if (commands_.size() + record.size() > kMaxCommandBlock) {
    ui_.Print(log_, "Line %d: command block full\n", line_);
    return false;
  }
  // Example: command flash infile stores "flash" (6 bytes) and "infile" (7 bytes) after the
  // 12-byte head, a 25-byte record with count 2; the keyword command itself is not stored.
  Put32(record, 0, count);
  commands_.insert(commands_.end(), record.begin(), record.end());
  ++commandCount_;
  return true;
}

bool PackageBuilder::Assemble(std::vector<uint8_t>& program, size_t headerAt) {
  const size_t bannerLength = banner_.size() + 1;
  const size_t dataSize = bannerLength + commands_.size() + images_.size();
  if (program.size() + dataSize > kMaxPackageFile) {
    ui_.Print(log_, "Package %s too large.\n", outputName_.c_str());
    return false;
  }
  ui_.Print(log_, "%d commands processed.\n", static_cast<int>(commandCount_));

  PackageHeader header;
  // Example: a 200000-byte program, banner "Hi" (3 bytes with its zero), 25 bytes of commands and
  // 100 of images give dataOffset 200000, commandOffset 200003, imageOffset 200028 and dataSize
  // 128. The marker words stay 0 as PackageHeader sets them.
  header.dataOffset = static_cast<uint32_t>(program.size());
  header.dataSize = static_cast<uint32_t>(dataSize);
  header.commandCount = commandCount_;
  header.commandOffset = static_cast<uint32_t>(header.dataOffset + bannerLength);
  header.imageOffset = static_cast<uint32_t>(header.commandOffset + commands_.size());
  header.imageLength = imageTotal_;

  program.insert(program.end(), banner_.c_str(), banner_.c_str() + bannerLength);
  program.insert(program.end(), commands_.begin(), commands_.end());
  program.insert(program.end(), images_.begin(), images_.end());
  // The pointer is taken only after the last insert, which may move the vector's storage. The hook
  // runs before the checksum so the sum covers what the hook leaves.
  uint8_t* data = program.data() + header.dataOffset;
  PackageWriteHook(data, header.dataSize);
  header.checksum = PackageChecksum(data, header.dataSize);
  StorePackageHeader(header, program.data() + headerAt);
  return true;
}

}  // namespace flash
