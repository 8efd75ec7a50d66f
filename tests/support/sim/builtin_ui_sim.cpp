#include <filesystem>

#include "platform/registry.h"
#include "support/builtin_ui.h"
#include "support/scratch.h"
#include "support/sim/machine_builder.h"
#include "uifw/pools.h"

namespace testsupport {

struct BuiltInUi::Impl {
  std::unique_ptr<sim::TestMachine> machine;
};

BuiltInUi::BuiltInUi() : impl_(std::make_unique<Impl>()) {
  Json::Value image;
  image["path"] = "C:\\Users\\test\\Downloads\\Vorel_setup.exe";
  image["host"] = FixturePath("pe/ui_resources.exe");
  impl_->machine = std::make_unique<sim::TestMachine>(sim::MachineBuilder().Set("image", image));
  platform::RegKey fonts;
  fonts.Create(platform::RegRoot::LocalMachine,
               u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
  fonts.SetValue(u"微软雅黑 (TrueType)", platform::RegValue::Sz(u"msyh.ttc"));
  uifw::ResetFontPool();
}

BuiltInUi::~BuiltInUi() { uifw::ResetFontPool(); }

}  // namespace testsupport
