// The installer's own user interface resources (res/ui.rc) as the running
// program's resources, for tests that load the shipped layouts and tables.
// On Windows they are linked into the test program; on the sim a machine is
// made current whose executable image is the PE fixture built from the same
// script, with the YaHei face in its font list.
#pragma once

#include <memory>
#include <string>

#include "platform/image.h"

namespace testsupport {

class BuiltInUi {
 public:
  BuiltInUi();
  ~BuiltInUi();
  BuiltInUi(const BuiltInUi&) = delete;
  BuiltInUi& operator=(const BuiltInUi&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The built-in skin, style and string tables (10000-10002) loaded into the
// pools for a test, and the pools and image cache emptied at its end. Made
// after a BuiltInUi, which provides the resources.
class BuiltInUiTables {
 public:
  BuiltInUiTables();
  ~BuiltInUiTables();
  BuiltInUiTables(const BuiltInUiTables&) = delete;
  BuiltInUiTables& operator=(const BuiltInUiTables&) = delete;
  bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};

// Saves a render as <ZENTREL_SCREENSHOTS>/<name>.png when that variable names
// a folder (a host path on the sim, a Windows path under Wine); returns the
// file written, or an empty string.
std::string SaveScreenshot(const platform::Pixmap& pixmap, const std::string& name);

}  // namespace testsupport
