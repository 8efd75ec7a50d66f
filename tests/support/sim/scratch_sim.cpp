// On the sim, a scratch is a fresh machine (64-bit Windows 10) made current
// for the process; its folder is a temporary folder on drive C.
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "support/sim/machine_builder.h"

namespace testsupport {

struct Scratch::Impl {
  sim::TestMachine machine;
};

Scratch::Scratch() : impl_(new Impl{sim::TestMachine(sim::MachineBuilder())}) {
  dir_ = u"C:\\Users\\test\\AppData\\Local\\Temp\\zentrel-scratch";
  platform::MakeDirectories(dir_);
  user_key_ = u"Software\\ZentrelTest\\scratch";
}

Scratch::~Scratch() = default;

std::u16string Scratch::CopyIn(const std::string& host_path, std::u16string_view name) const {
  std::ifstream in(host_path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return WriteFile(name, bytes.str());
}

std::string FixturePath(std::string_view relative) {
  return std::string(ZENTREL_FIXTURE_DIR) + "/" + std::string(relative);
}

}  // namespace testsupport
