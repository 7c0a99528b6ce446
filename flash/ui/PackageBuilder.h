#pragma once
// Reads a package description (output file, banner, image files and the
// command lines to store) and appends what it describes to a copy of the
// program file: the banner, the command records and the images, with the
// program's package header filled in. Used by the -pak command; reports
// every error of the description through the front end's Print.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hwaccess/Tokenizer.h"

namespace flash {

class CFlashUI;

class PackageBuilder {
 public:
  // ui and log: where the messages go. tokenizer: the front end's, whose
  // first delimiter stands for '=' while a description is read.
  PackageBuilder(CFlashUI& ui, std::FILE* log, hwaccess::Tokenizer& tokenizer);

  // Reads the whole description; false after the first error (reported),
  // or when it names no command, no output file or no banner.
  bool ReadDescription(std::FILE* file);

  // Appends the package data to program, whose header starts at headerAt,
  // and fills that header. False (reported) when the package would exceed
  // the largest file a packaged program reads of itself.
  bool Assemble(std::vector<uint8_t>& program, size_t headerAt);

  const std::string& OutputName() const { return outputName_; }

 private:
  enum class Keyword { Outfile, Infile, Banner, Command, Unknown };

  // Each reads the rest of its line; false after an error (reported).
  // The file name after an outfile or infile keyword; false (reported)
  // when it is missing or too long.
  bool ReadFileName(std::FILE* file, const char* keyword, char (&name)[hwaccess::Tokenizer::kTokenSize]);
  bool ReadOutfile(std::FILE* file);
  bool ReadInfile(std::FILE* file);
  bool ReadBanner(std::FILE* file);
  bool ReadCommand(std::FILE* file, const char* keyword);
  bool Missing(const char* message);

  CFlashUI& ui_;
  std::FILE* log_;
  hwaccess::Tokenizer& tokenizer_;
  int line_ = 0;
  std::string outputName_;
  std::string banner_;
  bool haveBanner_ = false;
  std::vector<uint8_t> commands_;  // the command block
  uint32_t commandCount_ = 0;
  std::vector<uint8_t> images_;    // the image data, the last image read at its end
  uint32_t imageTotal_ = 0;        // bytes of images that commands refer to
  uint32_t lastImageSize_ = 0;
  bool imagePending_ = false;      // the last image read is referred to
};

}  // namespace flash
