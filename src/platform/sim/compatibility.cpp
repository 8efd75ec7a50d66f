/*
 * Works out the Windows version a program is told from the supportedOS identifiers in its
 * manifest. VersionToldToImage parses the PE bytes, finds resource type 24 with id 1, and passes
 * its text to SupportedOsIds. SupportedOsIds lower-cases the text and collects the quoted Id value
 * of each supportedOS tag. VersionToldTo then picks the true version, 6.3 build 9600, or 6.2 build
 * 9200.
 */
#include "platform/sim/compatibility.h"

#include "base/pe_image.h"

namespace platform::sim {
namespace {

constexpr char kWindows81[] = "{1f676c76-80e1-4239-95bb-83d0f6d0da78}";
constexpr char kWindows10[] = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}";
constexpr uint16_t kManifestType = 24;

// Lower-cases ASCII letters only and leaves every other byte as it was, so both the tag search and
// the identifier comparison ignore case.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool Declares(const std::vector<std::string>& ids, std::string_view id) {
  for (const auto& i : ids)
    if (i == id) return true;
  return false;
}

bool AtLeast(const WindowsVersion& v, uint32_t major, uint32_t minor) {
  return v.major > major || (v.major == major && v.minor >= minor);
}

}  // namespace

std::vector<std::string> SupportedOsIds(std::string_view manifest) {
  // Element and attribute names as the manifest schema writes them; the
  // element may carry a namespace prefix.
  const std::string text = Lower(manifest);
  std::vector<std::string> ids;
  size_t at = 0;
  // `at` jumps to the tag's '>' so each tag is read once. A tag with no '>' ends the scan.
  while ((at = text.find("supportedos", at)) != std::string::npos) {
    const size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    const std::string_view tag = std::string_view(text).substr(at, end - at);
    at = end;
    const size_t id = tag.find("id=");
    // The quote must come right after "id=". The id + 4 check makes sure there is room for it, so
    // a tag with spaces around '=' is skipped.
    if (id == std::string::npos || id + 4 > tag.size()) continue;
    const char quote = tag[id + 3];
    if (quote != '"' && quote != '\'') continue;
    const size_t close = tag.find(quote, id + 4);
    if (close == std::string::npos) continue;
    ids.emplace_back(tag.substr(id + 4, close - id - 4));
  }
  return ids;
}

WindowsVersion VersionToldTo(const WindowsVersion& truth,
                             const std::vector<std::string>& supportedOs) {
  // For example, the truth 10.0 with only the 8.1 identifier gives 6.3 build 9600, and with no
  // identifiers it gives 6.2 build 9200.
  if (!AtLeast(truth, 6, 3) || Declares(supportedOs, kWindows10)) return truth;
  WindowsVersion told;
  // Only product_type is carried over from the truth; every other field keeps its default.
  told.product_type = truth.product_type;
  told.major = 6;
  if (Declares(supportedOs, kWindows81)) {
    told.minor = 3;
    told.build = 9600;
  } else {
    told.minor = 2;
    told.build = 9200;
  }
  return told;
}

std::optional<WindowsVersion> VersionToldToImage(const WindowsVersion& truth,
                                                 std::string_view image) {
  cf::pe::Image pe;
  if (pe.Parse(cf::pe::AsBytes(image)) != cf::pe::Error::kNone) return std::nullopt;
  std::span<const uint8_t> manifest;
  // If the manifest lookup fails for any reason, the image is treated as declaring nothing, so it
  // is told 6.2 on 6.3 or later.
  if (pe.FindResource(kManifestType, uint16_t{1}, std::nullopt, manifest) != cf::pe::Error::kNone)
    return VersionToldTo(truth, {});
  return VersionToldTo(
      truth, SupportedOsIds(std::string_view(reinterpret_cast<const char*>(manifest.data()),
                                             manifest.size())));
}

}  // namespace platform::sim
