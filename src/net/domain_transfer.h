// The product's URL rewriting: when the installed product ships its domain
// library, every request URL passes through it first (the library decides
// which hosts it rewrites and to what). Without it URLs go out unchanged.
#pragma once

#include <string>
#include <string_view>

namespace cf {

// What the installer tells the library about the product. Slots in order.
class IProductConfig {
 public:
  virtual int Slot1() = 0;                      // 1
  virtual const char16_t* DataFolder() = 0;     // the product folder + "data"
  virtual const char16_t* ProductFolder() = 0;  // the product folder
  virtual int Slot4() = 0;                      // 0
};

class IDomainTransfer {
 public:
  // Receives the rewritten URL (slot 1) and a second text nobody reads.
  class IFuncCallBack {
   public:
    virtual void SetUrl(const char16_t* url) = 0;
    virtual void SetExtra(const char16_t* text) = 0;
  };
  virtual void Reserved1() = 0;
  virtual void Reserved2() = 0;
  virtual int Init(IProductConfig* config) = 0;  // non-zero on success
  virtual void Release() = 0;
  virtual bool Transfer(const char16_t* url, IFuncCallBack* callback) = 0;
};

}  // namespace cf

namespace net {

// Name of the library in the product folder.
inline constexpr char16_t kDomainLibraryName[] = u"ostaux.dll";

// Loads the library from the installed product's folder (with its trailing
// backslash) once per process; later calls return at once. An empty folder
// loads nothing: the library is never looked for by its bare name, where the
// download folder could supply one. Returns true when a rewriting object is
// ready.
bool LoadDomainTransfer(std::u16string_view product_folder);
// Releases the rewriting object (at process exit).
void UnloadDomainTransfer();
// Tests: allows one more LoadDomainTransfer in this process.
void ResetDomainTransferForTesting();

// The URL to request: the library's rewrite, or the URL itself.
std::u16string RewriteUrl(std::u16string_view url);

}  // namespace net
