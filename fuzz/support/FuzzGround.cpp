#include "support/FuzzGround.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace velmoran_fuzz {

FuzzGround& FuzzGround::Get() {
  static FuzzGround ground;
  return ground;
}

FuzzGround::FuzzGround() {
  auto machine = std::make_unique<sim::SimMachine>();
  machine->console().SetEcho(false);
  machine_ = machine.get();
  platform::Install(std::move(machine));

  std::string name = (std::filesystem::temp_directory_path() / "velmoran-fuzz-XXXXXX").string();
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
