/*
 * Keeps process-wide pools of styles, skins, strings and decoded images, each a map in a
 * function-local static guarded by its own mutex. The document loaders parse with tinyxml2, check
 * the root name and walk its child elements. They skip any key already in the pool, so the first
 * definition stands, and they report tags or attributes they do not know as lines in the optional
 * `unknown` text. The list loaders empty a pool and then feed it every source the resource locator
 * returns for a table id. Skin and image lookups drop their lock before loading, and FindStyle
 * hands back a reference into the style map.
 */
#include "uifw/pools.h"

#include <tinyxml2.h>

#include <map>
#include <utility>

#include "base/text.h"
#include "platform/threads.h"
#include "uifw/log.h"
#include "uifw/resource_locator.h"

namespace uifw {
namespace {

using Document = tinyxml2::XMLDocument;

// A null `unknown` turns every note into a no-op; each note adds one line ending in a newline.
void NoteUnknown(std::string* unknown, const std::string& line) {
  if (unknown) *unknown += line + "\n";
}

// Parses `xml` and returns its root when it is named `root`.
const tinyxml2::XMLElement* ParseRoot(Document& doc, std::string_view xml, const char* root) {
  // The explicit size means `xml` need not end in a NUL. A parse failure, no root element, or a
  // root with another name all give null, and each loader then returns false without touching its
  // pool.
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) return nullptr;
  const tinyxml2::XMLElement* e = doc.RootElement();
  if (!e || std::string_view(e->Name()) != root) return nullptr;
  return e;
}

// Every source of table `id`, earliest first, loaded with `load`; true when
// one of them parsed.
template <typename Load>
bool LoadList(uint32_t id, const char* what, Load load) {
  // Sources come earliest first, so with the loaders' skip-existing rule the earliest source wins
  // each entry.
  const std::vector<std::string> sources = TheResourceLocator().LoadSources(id, u"xml");
  bool parsed = false;
  for (const std::string& xml : sources) {
    // A source that fails to parse is logged and the loop goes on, so one bad source does not stop
    // later ones; the result is true if any parsed.
    if (load(xml))
      parsed = true;
    else
      LogLine("%s table %u: a source does not parse", what, id);
  }
  // With no sources the loop never runs and `parsed` stays false.
  if (sources.empty()) LogLine("%s table %u: no source", what, id);
  return parsed;
}

// ---- styles

struct StylePool {
  platform::Mutex mutex;
  std::map<std::string, VuxStyle, std::less<>> styles;
  // Seeds the "" entry that FindStyle falls back to; ClearStylePool re-adds it, so a lookup always
  // finds something.
  StylePool() { styles.emplace("", VuxStyle{}); }
};
StylePool& Styles() {
  // Built on first use; C++ makes this initialization thread-safe, so concurrent first calls share
  // one pool.
  static StylePool pool;
  return pool;
}

// ---- skins

struct SkinPool {
  platform::Mutex mutex;
  std::map<std::string, std::shared_ptr<CVuxSkinBase>, std::less<>> skins;
};
SkinPool& Skins() {
  static SkinPool pool;
  return pool;
}

// ---- strings

struct StringPool {
  platform::Mutex mutex;
  std::map<int, std::u16string> strings;
};
StringPool& Strings() {
  static StringPool pool;
  return pool;
}

// ---- images

struct ImagePool {
  platform::Mutex mutex;
  // Keyed by (type, id), so the same id as "png" and as "jpg" are two separate entries.
  std::map<std::pair<std::string, uint32_t>, std::shared_ptr<const platform::Pixmap>, std::less<>>
      images;
};
ImagePool& Images() {
  static ImagePool pool;
  return pool;
}

}  // namespace

bool LoadStyleDocument(std::string_view xml, std::string* unknown) {
  Document doc;
  const tinyxml2::XMLElement* root = ParseRoot(doc, xml, "style");
  if (!root) return false;
  StylePool& pool = Styles();
  std::lock_guard lock(pool.mutex);
  for (auto* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (std::string_view(e->Name()) != "class") {
      NoteUnknown(unknown, std::string("style: tag ") + e->Name());
      continue;
    }
    const char* name = e->Attribute("name");
    if (!name) {
      NoteUnknown(unknown, "style: class without name");
      continue;
    }
    // The transparent `std::less<>` lets the string_view be looked up without building a
    // std::string. A repeated class name leaves the earlier style untouched.
    if (pool.styles.count(std::string_view(name))) continue;  // the first definition stands
    VuxStyle style;
    for (auto* a = e->FirstAttribute(); a; a = a->Next()) {
      if (!style.ApplyAttribute(a->Name(), a->Value()))
        NoteUnknown(unknown,
                    std::string("style ") + name + ": " + a->Name() + "=\"" + a->Value() + "\"");
    }
    // Assigned after the attribute loop, so the style's name is always the element's `name`.
    style.name = name;
    pool.styles.emplace(name, std::move(style));
  }
  return true;
}

bool LoadSkinDocument(std::string_view xml, std::string* unknown) {
  Document doc;
  const tinyxml2::XMLElement* root = ParseRoot(doc, xml, "skins");
  if (!root) return false;
  SkinPool& pool = Skins();
  std::lock_guard lock(pool.mutex);
  for (auto* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const char* name = e->Attribute("name");
    // The skin kind comes from the tag name; an unknown tag gives null and is reported before the
    // name is checked, so it is noted even when it has no name.
    std::unique_ptr<CVuxSkinBase> skin = CreateSkin(e->Name());
    if (!skin) {
      NoteUnknown(unknown, std::string("skins: tag ") + e->Name());
      continue;
    }
    if (!name) {
      NoteUnknown(unknown, std::string("skins: ") + e->Name() + " without name");
      continue;
    }
    if (pool.skins.count(std::string_view(name))) continue;
    for (auto* a = e->FirstAttribute(); a; a = a->Next()) {
      // `name` is the pool key, not a skin attribute, so it is not passed on.
      if (std::string_view(a->Name()) == "name") continue;
      if (!skin->ApplyAttribute(a->Name(), a->Value()))
        NoteUnknown(unknown,
                    std::string("skin ") + name + ": " + a->Name() + "=\"" + a->Value() + "\"");
    }
    // Ownership moves into a shared_ptr so FindSkin can hand out owners that outlive a later
    // ClearSkinPool.
    pool.skins.emplace(name, std::shared_ptr<CVuxSkinBase>(std::move(skin)));
  }
  return true;
}

// Reads each skin's Source() under the skin lock only; no image is fetched here.
std::vector<std::pair<std::string, CVuxSkinBase::ImageSource>> SkinImageSources() {
  SkinPool& pool = Skins();
  std::lock_guard lock(pool.mutex);
  std::vector<std::pair<std::string, CVuxSkinBase::ImageSource>> sources;
  for (const auto& [name, skin] : pool.skins) {
    CVuxSkinBase::ImageSource source = skin->Source();
    if (!source.types.empty()) sources.emplace_back(name, std::move(source));
  }
  return sources;
}

bool LoadStringDocument(std::string_view xml, std::string* unknown) {
  // White space is kept: entries may be rich-text markup with line breaks.
  Document doc(true, tinyxml2::PRESERVE_WHITESPACE);
  const tinyxml2::XMLElement* root = ParseRoot(doc, xml, "string");
  if (!root) return false;
  StringPool& pool = Strings();
  std::lock_guard lock(pool.mutex);
  for (auto* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (std::string_view(e->Name()) != "s") {
      NoteUnknown(unknown, std::string("string: tag ") + e->Name());
      continue;
    }
    // Only `id` is known; other attributes are noted, but the entry is still loaded.
    for (auto* a = e->FirstAttribute(); a; a = a->Next())
      if (std::string_view(a->Name()) != "id")
        NoteUnknown(unknown, std::string("string: attribute ") + a->Name());
    const char* idText = e->Attribute("id");
    // An `s` without `id` is dropped with no note.
    if (!idText) continue;
    // INT32_MIN is XmlInt's fallback, so any result equal to it counts as unreadable; an id of
    // exactly that value is rejected too.
    constexpr int32_t kNoId = INT32_MIN;
    const int32_t id = XmlInt(idText, kNoId);
    if (id == kNoId) {
      NoteUnknown(unknown, std::string("string: id \"") + idText + "\"");
      continue;
    }
    if (pool.strings.count(id)) continue;
    // The text children as they stand: plain text and CDATA sections alike.
    std::string text;
    // Only direct text children are joined, so nested element text is skipped: `<s
    // id="1">a<b>x</b>c</s>` stores "ac".
    for (auto* n = e->FirstChild(); n; n = n->NextSibling())
      if (n->ToText()) text += n->Value();
    pool.strings.emplace(id, cf::text::FromUtf8(text));
  }
  return true;
}

void ClearStylePool() {
  StylePool& pool = Styles();
  std::lock_guard lock(pool.mutex);
  pool.styles.clear();
  pool.styles.emplace("", VuxStyle{});
}

void ClearSkinPool() {
  SkinPool& pool = Skins();
  std::lock_guard lock(pool.mutex);
  pool.skins.clear();
}

void ClearStringPool() {
  StringPool& pool = Strings();
  std::lock_guard lock(pool.mutex);
  pool.strings.clear();
}

// Clearing first makes the table replace whatever the pool held, rather than merge with it.
bool LoadStyleList(uint32_t id) {
  ClearStylePool();
  return LoadList(id, "style", [](const std::string& xml) { return LoadStyleDocument(xml); });
}

bool LoadSkinList(uint32_t id) {
  ClearSkinPool();
  return LoadList(id, "skin", [](const std::string& xml) { return LoadSkinDocument(xml); });
}

bool LoadStringList(uint32_t id) {
  ClearStringPool();
  return LoadList(id, "string", [](const std::string& xml) { return LoadStringDocument(xml); });
}

// Each list adds 0 or 1, so the result runs from 0 to 3. The two sets load their pools in
// different orders, which is harmless since the pools are independent.
int LoadUiTables(UiResourceSet set) {
  int loaded = 0;
  if (set == UiResourceSet::Packet) {
    // The packet's folder is registered: images load again from there.
    ClearImageCache();
    loaded += LoadStringList(6000);
    loaded += LoadSkinList(6001);
    loaded += LoadStyleList(6002);
  } else {
    loaded += LoadSkinList(10000);
    loaded += LoadStyleList(10001);
    loaded += LoadStringList(10002);
  }
  return loaded;
}

const VuxStyle& FindStyle(std::string_view name) {
  StylePool& pool = Styles();
  std::lock_guard lock(pool.mutex);
  auto it = pool.styles.find(name);
  // Relies on the "" entry being present, so `it` is never end() here.
  if (it == pool.styles.end()) it = pool.styles.find(std::string_view());
  return it->second;
}

bool HasStyle(std::string_view name) {
  StylePool& pool = Styles();
  std::lock_guard lock(pool.mutex);
  // The default "" entry is present but does not count as a style.
  return !name.empty() && pool.styles.count(name) != 0;
}

std::shared_ptr<CVuxSkinBase> FindSkin(std::string_view name) {
  std::shared_ptr<CVuxSkinBase> skin;
  {
    SkinPool& pool = Skins();
    std::lock_guard lock(pool.mutex);
    auto it = pool.skins.find(name);
    if (it == pool.skins.end()) return nullptr;
    skin = it->second;
  }
  // Outside the lock: loading asks the image pool.
  skin->EnsureLoaded();
  return skin;
}

std::u16string FindString(int id) {
  StringPool& pool = Strings();
  std::lock_guard lock(pool.mutex);
  auto it = pool.strings.find(id);
  if (it != pool.strings.end()) return it->second;
  LogLine("string %d is missing", id);
  return {};
}

bool HasString(int id) {
  StringPool& pool = Strings();
  std::lock_guard lock(pool.mutex);
  return pool.strings.count(id) != 0;
}

std::shared_ptr<const platform::Pixmap> FindImage(uint32_t id, std::string_view type) {
  ImagePool& pool = Images();
  const auto key = std::make_pair(std::string(type), id);
  {
    std::lock_guard lock(pool.mutex);
    auto it = pool.images.find(key);
    // A cache hit returns the shared image without touching the locator.
    if (it != pool.images.end()) return it->second;
  }
  // Loading and decoding run unlocked, so two threads may decode the same image at once; emplace
  // keeps the first one inserted and returns it, so both callers get the same pointer.
  std::string bytes;
  if (!TheResourceLocator().Load(id, cf::text::FromAscii(type), bytes)) return nullptr;
  std::shared_ptr<const platform::Pixmap> image = platform::DecodeImage(bytes);
  // Neither a load failure nor a decode failure is cached, so every later call tries again.
  if (!image) {
    LogLine("image %u.%.*s does not decode", id, static_cast<int>(type.size()), type.data());
    return nullptr;
  }
  std::lock_guard lock(pool.mutex);
  return pool.images.emplace(key, std::move(image)).first->second;
}

void SetImageForTest(uint32_t id, std::string_view type,
                     std::shared_ptr<const platform::Pixmap> image) {
  ImagePool& pool = Images();
  std::lock_guard lock(pool.mutex);
  // Unlike emplace in FindImage, operator[] overwrites an entry already there.
  pool.images[std::make_pair(std::string(type), id)] = std::move(image);
}

void ClearImageCache() {
  ImagePool& pool = Images();
  std::lock_guard lock(pool.mutex);
  pool.images.clear();
}

}  // namespace uifw
