// Conversion reporting: the click identifier of the advertising campaign
// that brought this download, and the conversion stages told to the
// collector (1 started, 2 identifier found, 3 none). The identifier comes
// from the own file name ("..._b" + six characters + "d"), else from a JSON
// document on the clipboard; the package loader hands it to the product's
// package on its command line.
#pragma once

#include <string>
#include <string_view>

namespace cf::ocpc {

// A conversion reporter of some product.
class IOcpcInterface {
 public:
  virtual ~IOcpcInterface() = default;
};

// A product's conversion settings. Only the clipboard key names are read by
// this installer.
class KOcpcBaseCnf {
 public:
  virtual ~KOcpcBaseCnf() = default;
  // The clipboard JSON member holding the click identifier.
  virtual std::u16string GetClipboardClickKey() const = 0;
  // The clipboard JSON member holding the visitor identifier.
  virtual std::u16string GetClipboardVidKey() const = 0;
};

// The suite's settings.
class KVorelOcpcCnf : public KOcpcBaseCnf {
 public:
  std::u16string GetClipboardClickKey() const override { return u"cfBdVid"; }
  std::u16string GetClipboardVidKey() const override { return u"bdVid"; }
};

template <class Cnf>
class KOcpcImpl : public IOcpcInterface {
 public:
  // The click identifier (from the file name, else from the clipboard) and
  // the clipboard's visitor identifier; true when clickId is not empty.
  bool GetClickIds(std::u16string& clickId, std::u16string& vid);

  const Cnf& config() const { return config_; }

 private:
  Cnf config_;
};

}  // namespace cf::ocpc

namespace telemetry {

// Click identifiers go onto the command line of a setup program that runs
// with administrator rights, so only short tokens of letters, digits, "-",
// "_" and "." are taken; anything else (blanks, quotes, switches a web page
// put on the clipboard) is dropped.
inline constexpr size_t kClickIdMaxLength = 64;
bool IsAcceptableClickId(std::u16string_view id);

// The identifier in an executable's file name: the name after the last "\"
// or "/", without its extension, holding "_b", six characters and "d" or
// "D"; the six characters, or empty.
std::u16string ClickIdFromFileName(std::u16string_view executablePath);

// Reads the clipboard's text as a JSON document: clickId receives the text of
// the member `clickKey`, vid that of `vidKey` (each empty when absent). False
// when a key is empty, the clipboard cannot be opened or its text is no JSON.
bool ClickIdsFromClipboard(std::u16string_view clickKey, std::u16string_view vidKey,
                           std::u16string& clickId, std::u16string& vid);

// Reports stage 1, looks for the click identifier, stores it in `clickId`
// (empty when none) and reports stage 2 when found, else 3. Upload failures
// are ignored.
void ConversionCheck(std::u16string& clickId);

}  // namespace telemetry
