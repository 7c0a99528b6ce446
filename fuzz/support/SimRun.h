#pragma once
// Runs the real program entry (VelmoranMain) on a simulated PC built from a
// machine-file document, in the fuzz ground's directory, the way main.cpp
// does but without writing the machine back. The machine is built once and
// reset to the document's power-on state before every run, so every run
// starts from that state (ROM image files read again).

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Platform.h"
#include "sim/file/MachineFile.h"

namespace velmoran_fuzz {

// The default machine with one TX03 adapter (device 5460) at 01:00.0 whose
// M25P05 SPI flash (64 KB) behind the SEPROM engine holds the image file named, as
// the built-in table identifies it from the straps.
nlohmann::json MachineWithAdapter(const std::string& imageFile);

// The document's machine, installed as the process's machine while the
// object lives.
class SimRun {
 public:
  // Builds the machine; its ROM image files must exist. Throws
  // sim::MachineFileError.
  explicit SimRun(const nlohmann::json& document);
  ~SimRun();
  SimRun(const SimRun&) = delete;
  SimRun& operator=(const SimRun&) = delete;

  // Resets the machine, runs the command line (word 0 is the program name)
  // and answers the exit code.
  int Run(const std::vector<std::string>& words);

 private:
  std::unique_ptr<sim::MachineFile> file_;
  std::unique_ptr<platform::ScopedMachine> installed_;
};

}  // namespace velmoran_fuzz
