// velmoran-mkimage: writes a synthetic video-BIOS image built by
// tools/BiosImageBuilder or tools/Family6ImageBuilder to a file.
// See docs/bios-image-builder.md.

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/BiosImageBuilder.h"
#include "tools/Family6ImageBuilder.h"

namespace {

// Printed after every error message, including builder exceptions.
constexpr char kUsage[] =
    "usage: velmoran-mkimage [options] <output file>\n"
    "  --layout=qupa|legacy|family6   image layout (default qupa)\n"
    "  --bios-size=HEX                BIOS size in bytes (default 8000)\n"
    "  --image-size=HEX               file length, 0xFF past the BIOS\n"
    "  --vendor-id=HEX --device-id=HEX\n"
    "  --ssid=HEX --svid=HEX          subsystem IDs\n"
    "  --ssid-form=A|B|C|D|none       image copy of the subsystem IDs (default A)\n"
    "  --part-number=TEXT --product=TEXT --version=TEXT --config=TEXT --date=TEXT\n"
    "  --pn-offset=HEX                Qupa part-number offset, 0 = at 0x80\n"
    "  --mem-setting=HEX              legacy memory-setting word\n"
    "  --memtrain=HEXBYTES            Qupa memory-training table body, e.g. 0102A0FF\n"
    "  --isr=BUILD-BOARD              ISR block (decimal numbers)\n"
    "  --rom-size=HEX                 family6: ROM size in the type-1 record\n";

struct Options {
  std::string layout = "qupa";
  // Keyed by option name without the leading dashes, so a repeated option keeps its last value.
  // Options are applied in the map's alphabetical order, not command-line order.
  std::map<std::string, std::string> values;
  std::string output;
};

// Parses the whole string as base 16; trailing characters such as in "12G" are rejected. The
// upper-bound check matters where unsigned long is 64 bits.
uint32_t Hex(const std::string& text) {
  std::size_t used = 0;
  const unsigned long value = std::stoul(text, &used, 16);
  if (used != text.size() || value > 0xFFFFFFFFul) {
    throw std::invalid_argument("not a hexadecimal number: " + text);
  }
  return static_cast<uint32_t>(value);
}

// Rejects values above 0xFFFF; for example, "10000" fails.
uint16_t Hex16(const std::string& text) {
  const uint32_t value = Hex(text);
  if (value > 0xFFFF) {
    throw std::invalid_argument("not a 16-bit number: " + text);
  }
  return static_cast<uint16_t>(value);
}

// Reads two digits per byte, so "0102A0FF" gives 01 02 A0 FF; an empty string gives no bytes.
std::vector<uint8_t> HexBytes(const std::string& text) {
  if (text.size() % 2 != 0) {
    throw std::invalid_argument("odd number of hex digits: " + text);
  }
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(Hex(text.substr(i, 2))));
  }
  return bytes;
}

// Names match exactly and are case-sensitive, so "a" is rejected.
tools::SubsystemCopyForm Form(const std::string& text) {
  static const std::map<std::string, tools::SubsystemCopyForm> forms = {
      {"A", tools::SubsystemCopyForm::A}, {"B", tools::SubsystemCopyForm::B},
      {"C", tools::SubsystemCopyForm::C}, {"D", tools::SubsystemCopyForm::D},
      {"none", tools::SubsystemCopyForm::None}};
  const auto found = forms.find(text);
  if (found == forms.end()) {
    throw std::invalid_argument("unknown subsystem-ID form: " + text);
  }
  return found->second;
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Any argument not starting with "--" is the output path, and only one is allowed.
    if (arg.rfind("--", 0) != 0) {
      if (!options.output.empty()) {
        throw std::invalid_argument("more than one output file");
      }
      options.output = arg;
      continue;
    }
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos) {
      throw std::invalid_argument("option without a value: " + arg);
    }
    // The name runs to the first '=', so a value may be empty or contain further '=' characters.
    const std::string name = arg.substr(2, equals - 2);
    const std::string value = arg.substr(equals + 1);
    if (name == "layout") {
      options.layout = value;
    } else {
      options.values[name] = value;
    }
  }
  if (options.output.empty()) {
    throw std::invalid_argument("no output file");
  }
  return options;
}

template <typename Builder>
using Setters = std::map<std::string, std::function<void(Builder&, const std::string&)>>;

// Applies one option to the builder, or throws for one that does not apply.
template <typename Builder>
void Apply(Builder& builder, const Setters<Builder>& setters, const std::string& name,
           const std::string& value) {
  const auto found = setters.find(name);
  // An option the layout has no setter for is an error rather than being ignored.
  if (found == setters.end()) {
    throw std::invalid_argument("option --" + name + " does not apply to this layout");
  }
  found->second(builder, value);
}

std::vector<uint8_t> BuildOptionRom(const Options& options) {
  // Any layout other than "qupa" is built as Legacy; main calls this only for "qupa" and "legacy".
  const bool qupa = options.layout == "qupa";
  tools::BiosImageBuilder builder(qupa ? tools::ImageLayout::Qupa : tools::ImageLayout::Legacy);
  // The subsystem IDs are collected by their setters and applied together after all options,
  // because SubsystemIds takes both at once; unset ones keep these defaults.
  uint16_t ssid = 0x3000;
  uint16_t svid = tools::BiosImageBuilder::kDefaultVendorId;
  Setters<tools::BiosImageBuilder> setters = {
      {"bios-size", [](auto& b, const auto& v) { b.BiosSize(Hex(v)); }},
      {"image-size", [](auto& b, const auto& v) { b.ImageSize(Hex(v)); }},
      {"vendor-id", [](auto& b, const auto& v) { b.VendorId(Hex16(v)); }},
      {"device-id", [](auto& b, const auto& v) { b.DeviceId(Hex16(v)); }},
      {"ssid", [&ssid](auto&, const auto& v) { ssid = Hex16(v); }},
      {"svid", [&svid](auto&, const auto& v) { svid = Hex16(v); }},
      {"ssid-form", [](auto& b, const auto& v) { b.SubsystemCopy(Form(v)); }},
      {"part-number", [](auto& b, const auto& v) { b.PartNumber(v); }},
      {"product", [](auto& b, const auto& v) { b.ProductName(v); }},
      {"version", [](auto& b, const auto& v) { b.Version(v); }},
      {"config", [](auto& b, const auto& v) { b.ConfigName(v); }},
      {"date", [](auto& b, const auto& v) { b.Date(v); }},
      {"isr", [](auto& b, const auto& v) {
         // Splits at the first dash; both halves are parsed as decimal, and std::stoul throws on a
         // half with no digits.
         const std::size_t dash = v.find('-');
         if (dash == std::string::npos) {
           throw std::invalid_argument("--isr needs BUILD-BOARD");
         }
         b.Isr(static_cast<uint32_t>(std::stoul(v.substr(0, dash))),
               static_cast<uint32_t>(std::stoul(v.substr(dash + 1))));
       }},
  };
  // Each layout adds its own options, so the other layout's options are rejected by Apply.
  if (qupa) {
    setters["pn-offset"] = [](auto& b, const auto& v) { b.PartNumberOffset(Hex16(v)); };
    setters["memtrain"] = [](auto& b, const auto& v) { b.MemoryTrainingTable(HexBytes(v)); };
  } else {
    setters["mem-setting"] = [](auto& b, const auto& v) { b.MemSetting(Hex16(v)); };
  }
  for (const auto& [name, value] : options.values) {
    Apply(builder, setters, name, value);
  }
  builder.SubsystemIds(ssid, svid);
  return builder.Build();
}

std::vector<uint8_t> BuildFamily6(const Options& options) {
  tools::Family6ImageBuilder builder;
  // Family6 accepts only these three options; every other option makes Apply throw.
  const Setters<tools::Family6ImageBuilder> setters = {
      {"rom-size", [](auto& b, const auto& v) { b.RomSize(Hex(v)); }},
      {"image-size", [](auto& b, const auto& v) { b.ImageSize(Hex(v)); }},
      {"part-number", [](auto& b, const auto& v) { b.PartNumber(v); }},
  };
  for (const auto& [name, value] : options.values) {
    Apply(builder, setters, name, value);
  }
  return builder.Build();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = Parse(argc, argv);
    std::vector<uint8_t> image;
    if (options.layout == "family6") {
      image = BuildFamily6(options);
    } else if (options.layout == "qupa" || options.layout == "legacy") {
      image = BuildOptionRom(options);
    } else {
      throw std::invalid_argument("unknown layout: " + options.layout);
    }
    // Open and write failures show up in the stream state, which is checked only after close. They
    // report the path without the usage text.
    std::ofstream out(options.output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
      std::cerr << "velmoran-mkimage: cannot write " << options.output << "\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "velmoran-mkimage: " << error.what() << "\n" << kUsage;
    return 1;
  }
}
