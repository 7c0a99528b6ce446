#pragma once
// Reads a machine-file document into its configuration records, checking
// the form of every field it reads (types, number ranges, choices, nesting);
// the kinds' factories check the rest when the machine is built.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "sim/config/MachineConfig.h"

namespace sim {

// Documents nested deeper than this are refused when parsed.
constexpr int kMaxNesting = 32;

// Parses machine-file text; throws MachineFileError for a syntax error, a
// number out of range or nesting deeper than kMaxNesting.
nlohmann::json ParseMachineText(std::string_view text);

// Throws MachineFileError naming the field ("pci[2]: ..." for a device).
MachineConfig ReadMachineConfig(const nlohmann::json& document);

// A number given as a JSON number or as a string in C notation ("0x1F",
// "42"); throws MachineFileError naming `what` for anything else, a negative
// number or one above `limit`.
uint64_t NumberValue(const nlohmann::json& value, const std::string& what, uint64_t limit = UINT64_MAX);

}  // namespace sim
