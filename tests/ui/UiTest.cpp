/*
 * Implements the test ground the header declares. Words turns a word list into a writable
 * argc/argv pair. ScriptedUI logs each handler call and answers a scripted status. UiTest gives
 * each test a fresh temporary current directory and an installed fake machine. SetUp must run
 * before RunVelmoran or RunScripted, and TearDown undoes its steps in reverse order.
 */
#include "ui/UiTest.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "flash/ui/VelmoranMain.h"

namespace flash::test {

Words::Words(std::vector<std::string> words) : words_(std::move(words)) {
  // The char pointers point into words_, so they stay valid only while words_ is not resized or
  // edited after construction.
  for (std::string& word : words_) pointers_.push_back(word.data());
}

FlashStatus ScriptedUI::Answer(const char* handler, int argc, char** argv) {
  // The force flag is read from m_pCmd while the handler runs, so Attach (or Run) must have set
  // the command object first.
  calls.push_back({handler, std::vector<std::string>(argv, argv + argc), m_pCmd->m_bForce});
  const size_t n = calls.size() - 1;
  // Call n answers results[n]. With two scripted results, the third and every later call answer
  // FLASH_OK.
  return n < results.size() ? results[n] : FLASH_OK;
}

void ScriptedUI::LoadPackage(const std::string& banner,
                             const std::vector<std::vector<std::string>>& commands, bool valid) {
  std::vector<uint8_t> data(64, 0xE9);  // stands for the program bytes
  const auto put32 = [&data](uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The layout is 64 filler bytes, then the NUL-terminated banner at dataOffset, then for each
  // command its little-endian word count, two zero dwords and its NUL-terminated words. For
  // example, banner "Hi" gives dataOffset 64 and commandOffset 67. imageOffset equals the package
  // size, so no image bytes are stored.
  m_PackageHeader.dataOffset = static_cast<uint32_t>(data.size());
  data.insert(data.end(), banner.begin(), banner.end());
  data.push_back(0);
  m_PackageHeader.commandOffset = static_cast<uint32_t>(data.size());
  for (const auto& words : commands) {
    put32(static_cast<uint32_t>(words.size()));
    put32(0);
    put32(0);
    for (const std::string& word : words) {
      data.insert(data.end(), word.begin(), word.end());
      data.push_back(0);
    }
  }
  m_PackageHeader.imageOffset = static_cast<uint32_t>(data.size());
  m_PackageHeader.commandCount = static_cast<uint32_t>(commands.size());
  m_nPackageBytes = static_cast<uint32_t>(data.size());
  m_pPackage = std::make_unique<std::vector<uint8_t>>(std::move(data));
  m_bPackage = 1;
  m_bPackageValid = valid ? 1 : 0;
}

void UiTest::SetUp() {
  previous_ = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "velmoran-ui-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and answers null on failure. The fatal assert then stops
  // the test before it can run in the caller's directory.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  directory_ = pattern;
  std::filesystem::current_path(directory_);
  auto fake = std::make_unique<FakeMachine>();
  machine = fake.get();
  installed_ = std::make_unique<platform::ScopedMachine>(std::move(fake));
}

void UiTest::TearDown() {
  // The fake machine is removed first. The old working directory is restored before the temporary
  // one is deleted, so the process is never left inside a removed directory.
  installed_.reset();
  std::filesystem::current_path(previous_);
  std::filesystem::remove_all(directory_);
}

int UiTest::RunVelmoran(std::vector<std::string> words) {
  words.insert(words.begin(), "velmoran");
  Words line(std::move(words));
  return VelmoranMain(line.argc(), line.argv());
}

int UiTest::RunScripted(ScriptedUI& ui, std::vector<std::string> words) {
  words.insert(words.begin(), "velmoran");
  Words line(std::move(words));
  const int code = ui.Run(line.argc(), line.argv(), &cmd);
  // Reboot and SaveResultFile run after Run, as the program entry would, so tests see the reboot
  // and result-file effects of a real run.
  ui.Reboot();
  ui.SaveResultFile();
  return code;
}

std::optional<std::string> UiTest::ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // Answers nullopt when the file cannot be opened, so a test can tell a missing file from an
  // empty one.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void UiTest::WriteFile(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

}  // namespace flash::test
