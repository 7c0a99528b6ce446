#pragma once
// Runs the real program entry (VelmoranMain) on a fresh simulated PC built
// from a machine-file document, in the fuzz ground's directory, the way
// main.cpp does but without writing the machine back. Every run starts
// from the document's power-on state.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmoran_fuzz {

// The default machine with one TX03 adapter (device 5460) at 01:00.0 whose
// M25P05 SPI flash (64 KB) behind the SEPROM engine holds the image file named, as
// the built-in table identifies it from the straps.
nlohmann::json MachineWithAdapter(const std::string& imageFile);

// Builds and installs the machine, runs the command line (word 0 is the
// program name) and answers the exit code.
int RunVelmoran(const nlohmann::json& document, const std::vector<std::string>& words);

}  // namespace velmoran_fuzz
