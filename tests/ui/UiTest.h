#pragma once
// Ground for the front end's tests: a fake machine installed for the test,
// a fresh temporary current directory, and ways to run a command line either
// through the program entry or through a front end whose handlers answer
// scripted results.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flash/ui/CQelUI.h"
#include "platform/Platform.h"
#include "ui/FakeMachine.h"

namespace flash::test {

// A command line as a mutable argument vector; word 0 is the program name.
class Words {
 public:
  explicit Words(std::vector<std::string> words);
  int argc() const { return static_cast<int>(pointers_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// A front end whose command handlers record their arguments and answer the
// result set for them; the option and package fields are open to the tests.
class ScriptedUI : public CQelUI {
 public:
  struct Call {
    std::string handler;
    std::vector<std::string> args;
    int16_t force;  // the command object's -f while the handler ran
  };

  std::vector<FlashStatus> results;  // answered in turn; FLASH_OK after the last
  std::vector<Call> calls;

  FlashStatus ProgramROM(int argc, char** argv) override { return Answer("p", argc, argv); }
  FlashStatus SaveROM(int argc, char** argv) override { return Answer("s", argc, argv); }
  FlashStatus ListAdapters(int argc, char** argv) override { return Answer("i", argc, argv); }
  FlashStatus CheckLock(int argc, char** argv) override { return Answer("checklock", argc, argv); }

  // Makes this a packaged program with the given banner and stored command
  // lines (each a list of words, optionally with an image).
  void LoadPackage(const std::string& banner, const std::vector<std::vector<std::string>>& commands,
                   bool valid = true);
  void Attach(CFlashCmd& cmd) { m_pCmd = &cmd; }

  using CFlashUI::m_bLog;
  using CFlashUI::m_bLogAppend;
  using CFlashUI::m_bNoWait;
  using CFlashUI::m_bReboot;
  using CFlashUI::m_bResultFile;
  using CFlashUI::m_pBadOptionWord;
  using CFlashUI::m_pLogFile;

 private:
  FlashStatus Answer(const char* handler, int argc, char** argv);
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the program entry on the fake machine; answers the exit code.
  int RunVelmoran(std::vector<std::string> words);
  // Runs a command line through a scripted front end (and its Reboot, as the
  // entry does); answers the exit code.
  int RunScripted(ScriptedUI& ui, std::vector<std::string> words);

  static std::optional<std::string> ReadFile(const std::string& name);
  static void WriteFile(const std::string& name, const std::string& text);

  FakeMachine* machine = nullptr;
  CFlashCmd cmd{nullptr, 0};

 private:
  std::filesystem::path previous_;
  std::filesystem::path directory_;
  std::unique_ptr<platform::ScopedMachine> installed_;
};

}  // namespace flash::test
