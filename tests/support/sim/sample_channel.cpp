#include "support/sim/sample_channel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/process.h"

namespace testsupport::sim {

std::string PackSampleChannel(const std::string& folder, const std::string& image, int company,
                              int source, const std::string& extraIni) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const fs::path res = fs::path(folder) / "install_res";
  fs::copy(fs::path(ZENTREL_SOURCE_DIR) / "res/channels/sample/install_res", res,
           fs::copy_options::recursive);
  const fs::path ini = res / "installconfig.ini";
  std::stringstream text;
  text << std::ifstream(ini, std::ios::binary).rdbuf();
  std::string changed = std::regex_replace(text.str(), std::regex("id=_233_"),
                                           "id=_" + std::to_string(company) + "_");
  changed = std::regex_replace(changed, std::regex("source=0"), "source=" + std::to_string(source));
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << changed << extraIni;
  const std::string out = folder + "/Vorel_setup.exe";
  EXPECT_EQ(RunProgram(BuiltProgram("zentrel-pack"), {"pack", image, out, res.string()}), 0)
      << "zentrel-pack failed";
  return out;
}

std::string ServicesSection(const LocalServices& services) {
  const std::string http = services.http_url("");
  return "[services]\r\nconfig=" + http + "\r\ncollector=" + http + "\r\ncityid=" + http +
         "\r\ncityinfo=" + http.substr(7) + "\r\n";
}

}  // namespace testsupport::sim
