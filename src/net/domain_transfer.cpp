/*
 * Loads the product's domain library once per process, gets its rewriting object from the
 * library's class-object entry, and initialises it with a product configuration that holds the
 * folder and the folder plus "data". RewriteUrl then passes each URL through that object under the
 * same mutex, and UnloadDomainTransfer releases the object before freeing the configuration, whose
 * pointer the object received in Init.
 */
#include "net/domain_transfer.h"

#include <atomic>
#include <memory>

#include "platform/library.h"
#include "platform/threads.h"

namespace net {
namespace {

class KVorelProductConfig : public cf::IProductConfig {
 public:
  explicit KVorelProductConfig(std::u16string_view folder)
      : product_folder_(folder), data_folder_(std::u16string(folder) + u"data") {}
  int Slot1() override { return 1; }
  const char16_t* DataFolder() override { return data_folder_.c_str(); }
  const char16_t* ProductFolder() override { return product_folder_.c_str(); }
  int Slot4() override { return 0; }

 private:
  std::u16string product_folder_;
  std::u16string data_folder_;
};

class KVorelFuncCallBack : public cf::IDomainTransfer::IFuncCallBack {
 public:
  // A null pointer from the library is stored as an empty string rather than dereferenced.
  void SetUrl(const char16_t* url) override { url_ = url ? url : u""; }
  void SetExtra(const char16_t* text) override { extra_ = text ? text : u""; }
  const std::u16string& url() const { return url_; }

 private:
  std::u16string url_;
  std::u16string extra_;
};

// The library's class-object entry: (interface id, receiver of the object).
struct Guid {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
constexpr Guid kDomainTransferId = {
    0x791AA04A, 0x58F4, 0x4B3B, {0x87, 0xCC, 0xBD, 0x13, 0x88, 0x3C, 0x2E, 0x1E}};
#if defined(_WIN32) && !defined(_WIN64)
using GetClassObject = long(__stdcall*)(const Guid*, void**);
#else
using GetClassObject = long (*)(const Guid*, void**);
#endif

std::atomic<bool> load_started{false};
platform::Mutex state_mutex;
std::unique_ptr<KVorelProductConfig> config;
cf::IDomainTransfer* transfer = nullptr;  // used under state_mutex

}  // namespace

bool LoadDomainTransfer(std::u16string_view product_folder) {
  // The flag is set before any check, so only the first call ever tries; a failed or empty-folder
  // attempt is not retried until ResetDomainTransferForTesting clears it.
  if (load_started.exchange(true)) return false;
  if (product_folder.empty()) return false;
  std::lock_guard<platform::Mutex> lock(state_mutex);
  config = std::make_unique<KVorelProductConfig>(product_folder);
  static platform::Library library;  // never unloaded
  if (library.Load(std::u16string(product_folder) + kDomainLibraryName) != 0) return false;
  auto get = reinterpret_cast<GetClassObject>(library.Symbol("DllGetClassObject"));
  if (!get) return false;
  void* object = nullptr;
  // A failed call may leave anything in the out pointer: only a success
  // (HRESULT not negative) hands over an object.
  if (get(&kDomainTransferId, &object) < 0) return false;
  auto* candidate = static_cast<cf::IDomainTransfer*>(object);
  if (!candidate) return false;
  // A zero from Init means failure: the object is released and transfer stays null, so RewriteUrl
  // returns URLs unchanged.
  if (candidate->Init(config.get()) == 0) {
    candidate->Release();
    return false;
  }
  transfer = candidate;
  return true;
}

void UnloadDomainTransfer() {
  std::lock_guard<platform::Mutex> lock(state_mutex);
  if (transfer) transfer->Release();
  transfer = nullptr;
  config.reset();
}

void ResetDomainTransferForTesting() {
  UnloadDomainTransfer();
  load_started = false;
}

std::u16string RewriteUrl(std::u16string_view url) {
  std::lock_guard<platform::Mutex> lock(state_mutex);
  if (!transfer) return std::u16string(url);
  KVorelFuncCallBack callback;
  std::u16string text(url);
  // A true return without any SetUrl call yields an empty URL, since the callback's text starts
  // empty; a false return keeps the original URL.
  if (transfer->Transfer(text.c_str(), &callback)) return callback.url();
  return text;
}

}  // namespace net
