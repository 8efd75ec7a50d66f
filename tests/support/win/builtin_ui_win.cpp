#include "support/builtin_ui.h"
#include "uifw/pools.h"

namespace testsupport {

struct BuiltInUi::Impl {};

// The resources are the test program's own; the font list is the machine's.
BuiltInUi::BuiltInUi() : impl_(std::make_unique<Impl>()) { uifw::ResetFontPool(); }
BuiltInUi::~BuiltInUi() { uifw::ResetFontPool(); }

}  // namespace testsupport
