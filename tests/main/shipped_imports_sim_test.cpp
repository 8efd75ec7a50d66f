// The libraries the built installer imports when Windows loads it. Windows
// looks for an imported library that is not among its known system
// libraries in the executable's own folder first: for the installer, the
// download folder. Only the list below may be imported; everything else is
// loaded at run time from the system folder.
//
// script/test names the built Windows executables in ZENTREL_SHIPPED_EXES
// (separated by ':') once they are built; without it there is nothing to read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "base/pe_image.h"
#include "base/text.h"
#include "support/scratch.h"

namespace {

// Windows' known system libraries that the installer may need, and comctl32,
// which the manifest's side-by-side dependency on the common controls names.
const std::set<std::string> kAllowed = {
    "kernel32.dll", "user32.dll",   "gdi32.dll",    "advapi32.dll", "shell32.dll",
    "ole32.dll",    "oleaut32.dll", "ws2_32.dll",   "msvcrt.dll",   "shlwapi.dll",
    "comdlg32.dll", "imm32.dll",    "psapi.dll",    "rpcrt4.dll",   "setupapi.dll",
    "normaliz.dll", "wldap32.dll",  "imagehlp.dll", "comctl32.dll"};

std::vector<std::string> ShippedExecutables() {
  std::vector<std::string> paths;
  const char* named = std::getenv("ZENTREL_SHIPPED_EXES");
  std::string list = named ? named : "";
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) paths.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

TEST(ShippedImports, OnlyLibrariesWindowsTakesFromItsOwnFolder) {
  const std::vector<std::string> exes = ShippedExecutables();
  if (exes.empty()) GTEST_SKIP() << "ZENTREL_SHIPPED_EXES names no executable";
  for (const std::string& path : exes) {
    SCOPED_TRACE(path);
    const std::string bytes = testsupport::ReadHostFile(path);
    ASSERT_FALSE(bytes.empty());
    cf::pe::Image image;
    ASSERT_EQ(image.Parse(cf::pe::AsBytes(bytes)), cf::pe::Error::kNone);
    std::vector<std::string> imports;
    ASSERT_EQ(image.ImportedLibraries(imports), cf::pe::Error::kNone);
    EXPECT_FALSE(imports.empty());
    for (const std::string& name : imports) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(kAllowed.count(lower)) << name << " is imported";
    }
  }
}

}  // namespace
