// On Windows, a scratch is a fresh folder in the user's temporary folder and
// a fresh key under HKEY_CURRENT_USER, both removed at the end.
#include <stdlib.h>

#include <random>

#include "base/text.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "support/scratch.h"

namespace testsupport {

struct Scratch::Impl {};

namespace {

std::u16string UniqueName() {
  std::random_device rd;
  return cf::text::FromAscii("zentrel-" + std::to_string(platform::TickCount()) + "-" +
                             std::to_string(rd() % 1000000));
}

}  // namespace

Scratch::Scratch() : impl_(std::make_unique<Impl>()) {
  const std::u16string name = UniqueName();
  dir_ = platform::TempFolder() + name;
  platform::MakeDirectories(dir_);
  user_key_ = u"Software\\ZentrelTest\\" + name;
}

Scratch::~Scratch() {
  platform::DeleteTree(dir_);
  platform::DeleteRegTree(platform::RegRoot::CurrentUser, user_key_);
}

std::u16string Scratch::CopyIn(const std::string& host_path, std::u16string_view name) const {
  std::u16string target = Path(name);
  platform::CopyFileTo(cf::text::FromUtf8(host_path), target, false);
  return target;
}

std::string FixturePath(std::string_view relative) {
  // The fixtures sit in "fixtures" beside the test executable.
  std::u16string path = platform::ExecutablePath();
  path.erase(path.find_last_of(u"\\/") + 1);
  std::string out = cf::text::ToUtf8(path) + "fixtures\\" + std::string(relative);
  for (auto& c : out)
    if (c == '/') c = '\\';
  return out;
}

}  // namespace testsupport
