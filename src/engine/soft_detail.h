// The soft-detail lookup of a run tied to a soft id: the catalogue's logo,
// display name, download address and MD5 of the soft, read once at start.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

inline constexpr std::u16string_view kDefaultSoftDetailBase = u"https://softmgr.halvane.com";
// Base URL (no final slash) of the catalogue's detail documents; empty
// restores the default.
void SetSoftDetailBase(std::u16string_view base);
std::u16string SoftDetailBase();

// The longest soft name kept from an answer, in UTF-16 units.
inline constexpr size_t kSoftNameMaxChars = 256;

struct SoftDetail {
  bool valid = true;  // recomputed by the lookup
  std::u16string logo;
  std::u16string softname;
  std::u16string downurl;
  std::u16string filemd5;
  std::u16string fileName;  // derived from downurl

  // The five texts are all there.
  bool Complete() const {
    return !logo.empty() && !softname.empty() && !downurl.empty() && !filemd5.empty() &&
           !fileName.empty();
  }
};

// The process-wide record: filled on the main thread at start, read-only
// once the windows and workers exist.
SoftDetail& TheSoftDetail();

// "<base>/softmgr_v2/softdetail/<softId>.json?ver=1"; empty for a soft id
// that is not a decimal number.
std::u16string SoftDetailUrl(std::u16string_view softId);

// The file name a download address ends in: the last segment ('/' read as
// '\'), a ".pak" extension dropped, lower-cased, cut after its first ".exe";
// empty when that is not a plain file name.
std::u16string SoftFileNameFromUrl(std::u16string_view url);

// Fetches and reads the document into TheSoftDetail(); true when it was read
// and is complete (then valid is true).
bool LookupSoftDetail(std::u16string_view softId);

}  // namespace engine
