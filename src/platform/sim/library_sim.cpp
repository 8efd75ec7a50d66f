#include <memory>
#include <string>
#include <vector>

#include "base/pe_image.h"
#include "base/text.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/sim/journal.h"
#include "platform/sim/machine.h"

namespace platform {
namespace {

// A loaded library of the simulated process: its file stays open as the
// loader's image section keeps it, so nobody can write it while it is loaded.
struct SimModule {
  std::u16string path;
  std::vector<std::string> exports;
  File file;
};

// The machine type a library needs to load into the process.
uint16_t ProcessMachine() {
  const auto& spec = sim::CurrentMachine().spec();
  if (spec.process_bits == 32) return cf::pe::kMachineI386;
  return spec.architecture == Architecture::Arm64 ? cf::pe::kMachineArm64 : cf::pe::kMachineAmd64;
}

int LoadSim(std::u16string_view full_path, void*& module) {
  if (!IsFullLibraryPath(full_path)) return kErrorInvalidName;
  auto loaded = std::make_unique<SimModule>();
  const auto canonical = sim::FullPath(full_path);
  loaded->path = canonical ? *canonical : std::u16string(full_path);
  // The loader reads the image while others may read it or delete its name.
  const int open = loaded->file.Open(full_path, File::Access::Read, File::Disposition::OpenExisting,
                                     File::kShareRead | File::kShareDelete);
  if (open == kErrorFileNotFound || open == kErrorPathNotFound) return kErrorModNotFound;
  if (open != 0) return open;
  const int64_t size = loaded->file.Size();
  if (size <= 0 || size > (256ll << 20)) return kErrorBadExeFormat;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (loaded->file.Read(bytes.data(), bytes.size()) != size) return kErrorBadExeFormat;
  cf::pe::Image image;
  if (image.Parse(cf::pe::AsBytes(bytes)) != cf::pe::Error::kNone ||
      image.machine() != ProcessMachine()) {
    return kErrorBadExeFormat;
  }
  // A damaged or missing export table loads; it only offers nothing to call.
  image.ExportNames(loaded->exports);
  module = loaded.release();
  return 0;
}

}  // namespace

void RestrictLibrarySearch() {}

// A file maps as a library image when its headers parse as a PE image.
bool MapsAsLibraryImage(std::u16string_view full_path) {
  if (!IsFullLibraryPath(full_path)) return false;
  std::string bytes;
  if (ReadWholeFile(full_path, bytes, 64ull << 20) != 0) return false;
  cf::pe::Image image;
  return image.Parse(cf::pe::AsBytes(bytes)) == cf::pe::Error::kNone;
}

// The sim has no dependencies to look for: both loads are the same.
int Library::Load(std::u16string_view full_path) { return LoadSim(full_path, module_); }

int Library::LoadPackage(std::u16string_view full_path) { return LoadSim(full_path, module_); }

// The simulated machine runs no library code.
void* Library::Symbol(const char*) const { return nullptr; }

Library::CallResult Library::CallWithText(const char* name, std::u16string_view text) const {
  if (!module_) return CallResult::kNotLoaded;
  const auto* loaded = static_cast<const SimModule*>(module_);
  bool found = false;
  for (const std::string& e : loaded->exports) found = found || e == name;
  if (!found) return CallResult::kNoExport;
  Json::Value entry;
  entry["kind"] = "library_call";
  entry["path"] = cf::text::ToUtf8(loaded->path);
  entry["export"] = name;
  entry["argument"] = cf::text::ToUtf8(text);
  sim::AppendJournal(entry);
  return CallResult::kCalled;
}

void Library::Free() {
  if (!module_) return;
  auto* loaded = static_cast<SimModule*>(module_);
  Json::Value entry;
  entry["kind"] = "library_free";
  entry["path"] = cf::text::ToUtf8(loaded->path);
  sim::AppendJournal(entry);
  delete loaded;
  module_ = nullptr;
}

}  // namespace platform
