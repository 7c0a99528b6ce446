#include "support/FuzzGround.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace velmoran_fuzz {
namespace {

// Where the ground's directory goes: in memory where the system has a
// memory file system, since targets write files for every input (on a disk
// file system rewriting a file flushes it to the disk), else the temporary
// directory.
std::filesystem::path Parent() {
  std::error_code error;
  const std::filesystem::path memory = "/dev/shm";
  if (std::filesystem::is_directory(memory, error) && access(memory.c_str(), W_OK | X_OK) == 0) return memory;
  return std::filesystem::temp_directory_path();
}

}  // namespace

FuzzGround& FuzzGround::Get() {
  static FuzzGround ground;
  return ground;
}

FuzzGround::FuzzGround() {
  auto machine = std::make_unique<sim::SimMachine>();
  machine->console().SetEcho(false);
  machine_ = machine.get();
  platform::Install(std::move(machine));

  std::string name = (Parent() / "velmoran-fuzz-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) std::abort();
  directory_ = name;
  // The program waits for keys in places; no key may come from a terminal.
  if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
}

FuzzGround::~FuzzGround() {
  std::error_code error;
  std::filesystem::remove_all(directory_, error);
}

FuzzGround::Inside::Inside() : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(Get().directory());
}

FuzzGround::Inside::~Inside() { std::filesystem::current_path(previous_); }

}  // namespace velmoran_fuzz
