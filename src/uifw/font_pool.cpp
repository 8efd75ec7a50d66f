// The font pool and the DPI service.
#include <map>
#include <memory>
#include <vector>

#include "platform/registry.h"
#include "platform/threads.h"
#include "uifw/pools.h"

namespace uifw {
namespace {

// Registry key whose values list the installed fonts; ProbeFace opens it under the local-machine
// root.
constexpr char16_t kFontsKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr char16_t kYaHeiCn[] = u"微软雅黑";
constexpr char16_t kYaHei[] = u"Microsoft YaHei";
constexpr char16_t kSongCn[] = u"宋体";
constexpr char16_t kSimSun[] = u"SimSun";

// The machine's font list decides the face: the first of these values that
// exists as a string names it.
std::u16string ProbeFace() {
  // Several value names lead to the same face because a font list can name the same font alone or
  // as part of a combined entry.
  static constexpr struct {
    const char16_t* value;
    const char16_t* face;
  } kProbes[] = {
      {u"微软雅黑 (TrueType)", kYaHeiCn},
      {u"Microsoft YaHei (TrueType)", kYaHei},
      {u"Microsoft YaHei (TrueType) & Microsoft YaHei UI (TrueType)", kYaHei},
      {u"Microsoft YaHei & Microsoft YaHei UI (TrueType)", kYaHei},
      {u"宋体 & 新宋体 (TrueType)", kSongCn},
      {u"SimSun & NSimSun (TrueType)", kSimSun},
  };
  platform::RegKey key;
  // If the key cannot be opened or no probe matches, the face falls back to kSongCn below.
  if (key.Open(platform::RegRoot::LocalMachine, kFontsKey) == 0) {
    for (const auto& probe : kProbes) {
      platform::RegValue value;
      if (key.QueryValue(probe.value, value) == 0 && value.IsString()) return probe.face;
    }
  }
  return kSongCn;
}

// Accepts either spelling of the YaHei face; this choice sets each font's quality and the answer
// of FaceIsYaHei.
bool IsYaHei(std::u16string_view face) { return face == kYaHeiCn || face == kYaHei; }

// One process-wide instance, reached through Fonts(); each public function locks mutex before
// touching any field.
struct FontPool {
  platform::Mutex mutex;
  bool ready = false;
  std::u16string face;
  int baseHeight = -12;
  // Entries are never removed while the pool lives, so references stay valid.
  std::map<uint32_t, std::unique_ptr<platform::FontSpec>> fonts;
  std::vector<std::unique_ptr<platform::FontSpec>> retired;  // from before SetBaseFont

  // The registry is probed lazily, on the first font or face request; ResetFontPool clears ready,
  // so the next call probes again and also restores baseHeight to -12, dropping any SetBaseFont
  // value.
  void EnsureReady() {
    if (ready) return;
    ready = true;
    face = ProbeFace();
    baseHeight = -12;
  }
};
FontPool& Fonts() {
  // A function-local static, built on the first call.
  static FontPool pool;
  return pool;
}

// Not owned here; it is read without the pool's lock, both by FontForCode and by DpiScale.
IDpiService* g_dpi = nullptr;

}  // namespace

const platform::FontSpec& FontForCode(uint16_t code, bool dpiAware) {
  FontPool& pool = Fonts();
  std::lock_guard lock(pool.mutex);
  pool.EnsureReady();
  // Bit 31 separates DPI-aware fonts from plain ones for the same code, e.g. code 0x0105 aware
  // gives key 0x80000105 and unaware gives 0x00000105.
  const uint32_t key = (uint32_t{dpiAware} << 31) | code;
  auto it = pool.fonts.find(key);
  if (it != pool.fonts.end()) return *it->second;
  auto font = std::make_unique<platform::FontSpec>();
  font->face = pool.face;
  font->weight = (code & 0x04) ? 700 : 400;
  font->underline = (code & 0x02) != 0;
  font->italic = (code & 0x01) != 0;
  font->quality = IsYaHei(pool.face) ? 5 : 4;
  // The high byte is a signed size step: 0x02 gives 2 and a base of -12 becomes -14; 0xFE gives -2
  // and -12 becomes -10.
  const int step = static_cast<int8_t>(code >> 8);
  int height = pool.baseHeight - step;
  IDpiService* dpi = g_dpi;
  // The cast truncates toward zero, e.g. -14 at factor 1.5 gives -21; the cached font keeps this
  // height on later calls.
  if (dpiAware && dpi && dpi->Enabled()) height = static_cast<int>(height * dpi->Factor());
  font->height = height;
  return *pool.fonts.emplace(key, std::move(font)).first->second;
}

const std::u16string& FontFace() {
  FontPool& pool = Fonts();
  std::lock_guard lock(pool.mutex);
  pool.EnsureReady();
  return pool.face;
}

bool FaceIsYaHei() { return IsYaHei(FontFace()); }

// EnsureReady runs first so that a later first request does not overwrite this face with the
// probed one.
void SetBaseFont(std::u16string_view face, int height) {
  FontPool& pool = Fonts();
  std::lock_guard lock(pool.mutex);
  pool.EnsureReady();
  pool.face = face;
  pool.baseHeight = height;
  // Fonts handed out stay as they are (controls may hold references); codes
  // asked for from now on get the new base.
  for (auto& [key, font] : pool.fonts) pool.retired.push_back(std::move(font));
  pool.fonts.clear();
}

void ResetFontPool() {
  FontPool& pool = Fonts();
  std::lock_guard lock(pool.mutex);
  pool.ready = false;
  for (auto& [key, font] : pool.fonts) pool.retired.push_back(std::move(font));
  pool.fonts.clear();
}

IDpiService* DpiService() { return g_dpi; }
void SetDpiService(IDpiService* service) { g_dpi = service; }

// Returns value unchanged when the caller is not DPI-aware, when no service is set, or when it is
// disabled.
int DpiScale(int value, bool dpiAware) {
  IDpiService* dpi = g_dpi;
  if (!dpiAware || !dpi || !dpi->Enabled()) return value;
  return dpi->Scale(value);
}

}  // namespace uifw
