// GDI+ through its flat API, loaded on first use from the system folder only:
// the program runs from a download folder, where a planted gdiplus.dll must
// never be picked up, so the library is not an import.
#pragma once

#include "platform/win/win32.h"

#include <cstdint>
// IStream
#include <objbase.h>

namespace platform::win::gdip {

using Status = int;  // 0: Ok
// Every flat-API call here is tested against this value; any other status is a failure.
inline constexpr Status kOk = 0;

// The flat API's objects are opaque.
struct GpImage;
struct GpGraphics;
struct GpBrush;
struct GpFont;
struct GpStringFormat;
struct GpImageAttributes;

using PixelFormat = int;
// The pixel format both NewBitmap and the decoder request, so GDI+ converts to it when the bits
// are locked.
inline constexpr PixelFormat kPixelFormat32bppPARGB = 0xE200B;
// Lock modes for GdipBitmapLockBits: read when copying pixels out, write when filling a new
// bitmap.
inline constexpr UINT kLockRead = 1;
inline constexpr UINT kLockWrite = 2;

// These structs are passed by pointer straight to GDI+, so their layout must match the flat API's.
struct RectI {
  INT x, y, width, height;
};
struct RectF {
  float x, y, width, height;
};
// scan0 points at the first row and stride is the byte distance between rows, which can differ
// from width times 4; row y starts at scan0 + y * stride.
struct BitmapData {
  UINT width;
  UINT height;
  INT stride;
  PixelFormat format;
  void* scan0;
  UINT_PTR reserved;
};
struct ColorMatrix {
  float m[5][5];
};
// Load fills it as version 1 with no debug callback and both options off.
struct StartupInput {
  UINT32 version;
  void* debug_callback;
  BOOL suppress_background_thread;
  BOOL suppress_external_codecs;
};

// Enumeration values used here.
inline constexpr int kUnitPixel = 2;
// Passed as plain ints to the matching setters in Api.
inline constexpr int kInterpolationNearestNeighbor = 5;
inline constexpr int kPixelOffsetHalf = 4;
inline constexpr int kCombineReplace = 0;
inline constexpr int kStringFlagsNoWrap = 0x1000;
inline constexpr int kStringFlagsNoClip = 0x4000;

// An identity alias: a function pointer type such as Status(WINAPI*)(GpImage*) cannot stand before
// a member name, but Fn<...> name can, which the member macro needs.
template <typename T>
using Fn = T;

// The functions, resolved by name. Any one missing leaves the whole API
// unavailable.
struct Api {
// Each entry pairs an export name with its pointer type; the list is expanded into the members
// below and into the resolver, which stringizes the name for GetProcAddress, so each name must
// match its export exactly.
#define ZENTREL_GDIP_FUNCTIONS(X)                                                                \
  X(GdiplusStartup, Status(WINAPI*)(ULONG_PTR*, const StartupInput*, void*))                     \
  X(GdipCreateBitmapFromScan0, Status(WINAPI*)(INT, INT, INT, PixelFormat, BYTE*, GpImage**))    \
  X(GdipCreateBitmapFromStream, Status(WINAPI*)(IStream*, GpImage**))                            \
  X(GdipGetImageWidth, Status(WINAPI*)(GpImage*, UINT*))                                         \
  X(GdipGetImageHeight, Status(WINAPI*)(GpImage*, UINT*))                                        \
  X(GdipBitmapLockBits, Status(WINAPI*)(GpImage*, const RectI*, UINT, PixelFormat, BitmapData*)) \
  X(GdipBitmapUnlockBits, Status(WINAPI*)(GpImage*, BitmapData*))                                \
  X(GdipDisposeImage, Status(WINAPI*)(GpImage*))                                                 \
  X(GdipSaveImageToFile, Status(WINAPI*)(GpImage*, const WCHAR*, const CLSID*, const void*))     \
  X(GdipGetImageGraphicsContext, Status(WINAPI*)(GpImage*, GpGraphics**))                        \
  X(GdipCreateFromHDC, Status(WINAPI*)(HDC, GpGraphics**))                                       \
  X(GdipDeleteGraphics, Status(WINAPI*)(GpGraphics*))                                            \
  X(GdipSetClipRectI, Status(WINAPI*)(GpGraphics*, INT, INT, INT, INT, int))                     \
  X(GdipSetInterpolationMode, Status(WINAPI*)(GpGraphics*, int))                                 \
  X(GdipSetPixelOffsetMode, Status(WINAPI*)(GpGraphics*, int))                                   \
  X(GdipSetTextRenderingHint, Status(WINAPI*)(GpGraphics*, int))                                 \
  X(GdipCreateImageAttributes, Status(WINAPI*)(GpImageAttributes**))                             \
  X(GdipDisposeImageAttributes, Status(WINAPI*)(GpImageAttributes*))                             \
  X(GdipSetImageAttributesColorMatrix,                                                           \
    Status(WINAPI*)(GpImageAttributes*, int, BOOL, const ColorMatrix*, const ColorMatrix*, int)) \
  X(GdipDrawImageRectRectI,                                                                      \
    Status(WINAPI*)(GpGraphics*, GpImage*, INT, INT, INT, INT, INT, INT, INT, INT, int,          \
                    const GpImageAttributes*, void*, void*))                                     \
  X(GdipCreateSolidFill, Status(WINAPI*)(DWORD, GpBrush**))                                      \
  X(GdipDeleteBrush, Status(WINAPI*)(GpBrush*))                                                  \
  X(GdipCreateFontFromLogfontW, Status(WINAPI*)(HDC, const LOGFONTW*, GpFont**))                 \
  X(GdipDeleteFont, Status(WINAPI*)(GpFont*))                                                    \
  X(GdipCreateStringFormat, Status(WINAPI*)(INT, LANGID, GpStringFormat**))                      \
  X(GdipDeleteStringFormat, Status(WINAPI*)(GpStringFormat*))                                    \
  X(GdipSetStringFormatAlign, Status(WINAPI*)(GpStringFormat*, int))                             \
  X(GdipSetStringFormatLineAlign, Status(WINAPI*)(GpStringFormat*, int))                         \
  X(GdipSetStringFormatTrimming, Status(WINAPI*)(GpStringFormat*, int))                          \
  X(GdipDrawString, Status(WINAPI*)(GpGraphics*, const WCHAR*, INT, const GpFont*, const RectF*, \
                                    const GpStringFormat*, const GpBrush*))                      \
  X(GdipMeasureString, Status(WINAPI*)(GpGraphics*, const WCHAR*, INT, const GpFont*,            \
                                       const RectF*, const GpStringFormat*, RectF*, INT*, INT*))

#define ZENTREL_GDIP_MEMBER(name, type) Fn<type> name;
  ZENTREL_GDIP_FUNCTIONS(ZENTREL_GDIP_MEMBER)
#undef ZENTREL_GDIP_MEMBER
};

// The loaded and started API, or null when GDI+ is not available.
const Api* Get();

// Owns a GDI+ object (no GDI handle behind it that the process counts).
template <typename T, Status (WINAPI* Api::*Delete)(T*)>
class Owner {
 public:
  Owner() = default;
  explicit Owner(T* p) : p_(p) {}
  // The deleter is reached through Get(), the table that loads GDI+ once for the process.
  ~Owner() {
    if (p_) (Get()->*Delete)(p_);
  }
  // Not copyable, so each object is deleted once.
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  T* get() const { return p_; }
  // The slot a GDI+ create call writes into; it does not free a held object first, so it is used
  // on an empty Owner.
  T** out() { return &p_; }
  // Gives up ownership without deleting, as NewBitmap does to return its bitmap.
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};
using Image = Owner<GpImage, &Api::GdipDisposeImage>;
using Graphics = Owner<GpGraphics, &Api::GdipDeleteGraphics>;
using Brush = Owner<GpBrush, &Api::GdipDeleteBrush>;
using Font = Owner<GpFont, &Api::GdipDeleteFont>;
using StringFormat = Owner<GpStringFormat, &Api::GdipDeleteStringFormat>;
using ImageAttributes = Owner<GpImageAttributes, &Api::GdipDisposeImageAttributes>;

// A bitmap of `width` × `height` premultiplied pixels owned by GDI+, filled
// from `pixels` (rows of `stride` pixels); null on failure.
GpImage* NewBitmap(const uint32_t* pixels, int width, int height, int stride);

}  // namespace platform::win::gdip
