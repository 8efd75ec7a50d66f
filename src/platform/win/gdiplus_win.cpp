#include "platform/win/gdiplus_win.h"

#include <cstring>

#include "platform/canvas.h"
#include "platform/image_decode.h"

namespace platform::win::gdip {

namespace {

HMODULE LoadSystemGdiplus() {
  // Systems whose loader knows the flag take it; the others get the library
  // by its full path in the system folder.
  if (::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory"))
    return ::LoadLibraryExW(L"gdiplus.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  wchar_t path[MAX_PATH + 16];
  UINT n = ::GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  wcscpy(path + n, L"\\gdiplus.dll");
  return ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool Load(Api& api) {
  HMODULE module = LoadSystemGdiplus();
  if (!module) return false;
  bool all = true;
#define ZENTREL_GDIP_RESOLVE(name, type)                                                           \
  api.name = reinterpret_cast<Fn<type>>(reinterpret_cast<void*>(::GetProcAddress(module, #name))); \
  all = all && api.name != nullptr;
  ZENTREL_GDIP_FUNCTIONS(ZENTREL_GDIP_RESOLVE)
#undef ZENTREL_GDIP_RESOLVE
  if (!all) return false;
  // Started once for the life of the process: shutting GDI+ down while
  // static objects may still hold its objects would leave them dangling.
  ULONG_PTR token = 0;
  StartupInput input{1, nullptr, FALSE, FALSE};
  return api.GdiplusStartup(&token, &input, nullptr) == kOk;
}

}  // namespace

const Api* Get() {
  static Api api;
  static const bool loaded = Load(api);
  return loaded ? &api : nullptr;
}

GpImage* NewBitmap(const uint32_t* pixels, int width, int height, int stride) {
  const Api* api = Get();
  if (!api || width <= 0 || height <= 0) return nullptr;
  Image bitmap;
  if (api->GdipCreateBitmapFromScan0(width, height, 0, kPixelFormat32bppPARGB, nullptr,
                                     bitmap.out()) != kOk)
    return nullptr;
  RectI all{0, 0, width, height};
  BitmapData data{};
  if (api->GdipBitmapLockBits(bitmap.get(), &all, kLockWrite, kPixelFormat32bppPARGB, &data) != kOk)
    return nullptr;
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<char*>(data.scan0) + static_cast<ptrdiff_t>(y) * data.stride,
                pixels + static_cast<size_t>(y) * stride, static_cast<size_t>(width) * 4);
  api->GdipBitmapUnlockBits(bitmap.get(), &data);
  return bitmap.release();
}

}  // namespace platform::win::gdip

namespace platform {

namespace gp = win::gdip;

namespace {

// Bytes whose kind and size the caller has checked, decoded by GDI+ from a
// stream over a copy of them; null when they do not decode or the decoded
// size is not the one the header promised to stay within.
std::shared_ptr<const Pixmap> DecodeWithGdiplus(std::string_view bytes) {
  const gp::Api* api = gp::Get();
  if (!api) return nullptr;
  // The stream reads its own copy, freed with the stream.
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!memory) return nullptr;
  void* copy = ::GlobalLock(memory);
  std::memcpy(copy, bytes.data(), bytes.size());
  ::GlobalUnlock(memory);
  IStream* stream = nullptr;
  if (FAILED(::CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    ::GlobalFree(memory);
    return nullptr;
  }
  std::shared_ptr<Pixmap> pixmap;
  {
    gp::Image bitmap;
    UINT width = 0, height = 0;
    if (api->GdipCreateBitmapFromStream(stream, bitmap.out()) == gp::kOk &&
        api->GdipGetImageWidth(bitmap.get(), &width) == gp::kOk &&
        api->GdipGetImageHeight(bitmap.get(), &height) == gp::kOk && width > 0 && height > 0 &&
        width <= static_cast<UINT>(kMaxImageSide) && height <= static_cast<UINT>(kMaxImageSide)) {
      gp::RectI all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
      gp::BitmapData data{};
      if (api->GdipBitmapLockBits(bitmap.get(), &all, gp::kLockRead, gp::kPixelFormat32bppPARGB,
                                  &data) == gp::kOk) {
        pixmap = std::make_shared<Pixmap>();
        pixmap->width = static_cast<int>(width);
        pixmap->height = static_cast<int>(height);
        pixmap->pixels.resize(static_cast<size_t>(width) * height);
        for (UINT y = 0; y < height; ++y)
          std::memcpy(
              &pixmap->pixels[static_cast<size_t>(y) * width],
              static_cast<const char*>(data.scan0) + static_cast<ptrdiff_t>(y) * data.stride,
              static_cast<size_t>(width) * 4);
        api->GdipBitmapUnlockBits(bitmap.get(), &data);
      }
    }
  }
  stream->Release();
  return pixmap;
}

}  // namespace

// GDI+ takes any format it knows from a stream: only bytes that are what the
// caller asked for, with a header within the caps, reach it.
std::shared_ptr<const Pixmap> detail::DecodePng(std::string_view bytes) {
  if (!detail::PngWithinCaps(bytes)) return nullptr;
  return DecodeWithGdiplus(bytes);
}

std::shared_ptr<const Pixmap> detail::DecodeJpeg(std::string_view bytes) {
  if (!detail::JpegWithinCaps(bytes)) return nullptr;
  return DecodeWithGdiplus(bytes);
}

bool SavePng(const Pixmap& pixmap, std::u16string_view path) {
  if (pixmap.width <= 0 || pixmap.height <= 0 ||
      pixmap.pixels.size() < static_cast<size_t>(pixmap.width) * pixmap.height)
    return false;
  const gp::Api* api = gp::Get();
  if (!api) return false;
  gp::Image bitmap(gp::NewBitmap(pixmap.pixels.data(), pixmap.width, pixmap.height, pixmap.width));
  if (!bitmap.get()) return false;
  // The PNG encoder, {557CF406-1A04-11D3-9A73-0000F81EF32E}.
  static const CLSID kPngEncoder = {
      0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  return api->GdipSaveImageToFile(bitmap.get(), win::W(path).c_str(), &kPngEncoder, nullptr) ==
         gp::kOk;
}

}  // namespace platform
