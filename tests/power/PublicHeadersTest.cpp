// The power library's public headers are one list: the install's
// (velmoran_power_public_headers in CMakeLists.txt) and the table of
// docs/power-library.md's "Public headers" section name the same headers.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> Installed() {
  std::set<std::string> headers;
  std::stringstream list(POWER_PUBLIC_HEADERS);
  for (std::string header; std::getline(list, header, ',');) headers.insert(header);
  return headers;
}

// The first cell of each table row between "## Public headers" and the next section.
std::set<std::string> Documented() {
  std::ifstream doc(POWER_LIBRARY_DOC);
  std::set<std::string> headers;
  const std::regex row(R"(^\| `([^`]+)` \|)");
  bool inSection = false;
  for (std::string line; std::getline(doc, line);) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## Public headers";
    std::smatch match;
    if (inSection && std::regex_search(line, match, row)) headers.insert(match[1]);
  }
  return headers;
}

TEST(PublicHeaders, TheDocsNameExactlyTheInstalledHeaders) {
  const std::set<std::string> installed = Installed();
  const std::set<std::string> documented = Documented();
  ASSERT_FALSE(installed.empty());
  for (const std::string& header : installed) EXPECT_TRUE(documented.count(header)) << header << " is not documented";
  for (const std::string& header : documented) EXPECT_TRUE(installed.count(header)) << header << " is not installed";
}

}  // namespace
