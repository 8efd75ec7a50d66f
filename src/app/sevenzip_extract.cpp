#include "app/sevenzip_extract.h"

#include <7z.h>
#include <7zCrc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/crc32.h"
#include "app/install_log.h"
#include "base/text.h"
#include "platform/errors.h"
#include "platform/system_info.h"

namespace app {
namespace {

using platform::File;

std::u16string FileNameOf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

bool IsDriverFile(std::u16string_view path) {
  const std::u16string name = FileNameOf(path);
  const size_t dot = name.rfind(u'.');
  return dot != std::u16string::npos &&
         cf::text::EqualsIgnoreCase(std::u16string_view(name).substr(dot), u".sys");
}

std::u16string DriversFolder() { return platform::SystemFolder() + u"\\drivers\\"; }

std::u16string WithSeparator(std::u16string_view folder) {
  std::u16string out(folder);
  if (out.empty() || (out.back() != u'\\' && out.back() != u'/')) out += u'\\';
  return out;
}

std::u16string Hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return cf::text::FromUtf8(buffer);
}

// How a 7-Zip result reads in the log.
const char* DecoderError(SRes res) {
  switch (res) {
    case SZ_ERROR_DATA:
      return "data error";
    case SZ_ERROR_MEM:
      return "over the memory limit";
    case SZ_ERROR_CRC:
      return "CRC mismatch";
    case SZ_ERROR_UNSUPPORTED:
      return "unsupported method";
    case SZ_ERROR_INPUT_EOF:
      return "unexpected end of data";
    case SZ_ERROR_NO_ARCHIVE:
      return "not a 7z archive";
    case SZ_ERROR_ARCHIVE:
      return "bad archive headers";
    default:
      return "decoder error";
  }
}

// The decoder is C: no exception may leave the functions handed to it.
//
// The decoder's allocator: every allocation counts against a budget, and
// one that would pass it fails (the decoder then stops with SZ_ERROR_MEM)
// instead of reaching the heap. Memory comes zeroed, so a block that could
// not be decoded to its end holds zeros, not stale heap bytes, past the
// damage.
struct DecoderMemory {
  ISzAlloc vt;
  uint64_t limit;
  uint64_t used = 0;

  explicit DecoderMemory(uint64_t budget) : vt{&Alloc, &Free}, limit(budget) {}

  // The size is kept in front of the block, which stays 16-byte aligned.
  static constexpr size_t kHeader = 16;

  static void* Alloc(ISzAllocPtr p, size_t size) noexcept {
    auto* self = reinterpret_cast<DecoderMemory*>(const_cast<ISzAlloc*>(p));
    if (size == 0) size = 1;
    if (size > self->limit - std::min(self->used, self->limit) || size > SIZE_MAX - kHeader)
      return nullptr;
    auto* block = static_cast<unsigned char*>(std::calloc(1, size + kHeader));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    self->used += size;
    return block + kHeader;
  }

  static void Free(ISzAllocPtr p, void* address) noexcept {
    if (address == nullptr) return;
    auto* self = reinterpret_cast<DecoderMemory*>(const_cast<ISzAlloc*>(p));
    unsigned char* block = static_cast<unsigned char*>(address) - kHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    self->used -= size;
    std::free(block);
  }
};

// The decoder reads the archive through CZibInStream; a read at the end gives
// no bytes (the decoder's end of input), where the stream itself fails.
struct SeekStream {
  ISeekInStream vt;
  CZibInStream* in;

  explicit SeekStream(CZibInStream* stream) : vt{&Read, &Seek}, in(stream) {}

  static SRes Read(ISeekInStreamPtr p, void* buffer, size_t* size) noexcept {
    auto* self = reinterpret_cast<SeekStream*>(const_cast<ISeekInStream*>(p));
    uint64_t total = 0;
    self->in->GetSize(&total);
    if (self->in->position() >= total) {
      *size = 0;
      return SZ_OK;
    }
    uint32_t got = 0;
    const uint32_t want = static_cast<uint32_t>(std::min<size_t>(*size, UINT32_MAX));
    if (self->in->Read(buffer, want, &got) != kZibOk) return SZ_ERROR_READ;
    *size = got;
    return SZ_OK;
  }

  static SRes Seek(ISeekInStreamPtr p, Int64* position, ESzSeek origin) noexcept {
    auto* self = reinterpret_cast<SeekStream*>(const_cast<ISeekInStream*>(p));
    uint64_t now = 0;
    if (self->in->Seek(*position, static_cast<uint32_t>(origin), &now) != kZibOk)
      return SZ_ERROR_PARAM;
    *position = static_cast<Int64>(now);
    return SZ_OK;
  }
};

constexpr size_t kLookBuffer = 1 << 16;    // what the decoder looks ahead by
constexpr uint32_t kWriteChunk = 1 << 20;  // bytes handed to the output at once

// A symbolic link keeps its target as its data: it is not unpacked as a file.
// 7-Zip marks one by the reparse-point attribute (Windows) or by the Unix
// mode in the high word.
bool IsLinkItem(const CSzArEx& db, uint32_t index) {
  if (!SzBitWithVals_Check(&db.Attribs, index)) return false;
  const uint32_t attributes = db.Attribs.Vals[index];
  constexpr uint32_t kReparsePoint = 0x400, kUnixExtension = 0x8000;
  if (attributes & kReparsePoint) return true;
  return (attributes & kUnixExtension) && ((attributes >> 16) & 0xF000) == 0xA000;
}

}  // namespace

bool IsSafeItemPath(std::u16string_view path) {
  if (path.empty() || path[0] == u'\\' || path[0] == u'/') return false;
  if (path.find(u':') != std::u16string_view::npos) return false;  // drives, streams
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view part = path.substr(start, end - start);
    // Windows drops trailing dots and blanks, so "..", "... " and the like
    // all climb.
    if (!part.empty() && part.find_first_not_of(u". ") == std::u16string_view::npos &&
        part.find(u"..") != std::u16string_view::npos)
      return false;
    start = end + 1;
  }
  return true;
}

// --- SevenZipHandler ---------------------------------------------------------

// The archive opened by the decoder over the memory block: its database, the
// look-ahead reader over CZibInStream, and the budgeted allocator everything
// comes from.
class SevenZipHandler {
 public:
  SevenZipHandler(const void* data, uint32_t size)
      : archive_size_(size),
        in_(new CZibInStream(data, size)),
        seek_(in_),
        memory_(std::min<uint64_t>(kMaxDecoderBytes, size * kMaxExpansion + kDecoderSlack)) {
    LookToRead2_CreateVTable(&look_, False);
    look_.realStream = &seek_.vt;
    look_.buf = static_cast<Byte*>(ISzAlloc_Alloc(&memory_.vt, kLookBuffer));
    look_.bufSize = kLookBuffer;
    LookToRead2_INIT(&look_);
    SzArEx_Init(&db_);
  }

  ~SevenZipHandler() {
    DropBlock();
    SzArEx_Free(&db_, &memory_.vt);
    ISzAlloc_Free(&memory_.vt, look_.buf);
    in_->Release();
  }

  SevenZipHandler(const SevenZipHandler&) = delete;
  SevenZipHandler& operator=(const SevenZipHandler&) = delete;

  SRes Open() {
    if (look_.buf == nullptr) return SZ_ERROR_MEM;
    return SzArEx_Open(&db_, &look_.vt, &memory_.vt, &memory_.vt);
  }

  uint32_t ItemCount() const { return db_.NumFiles; }
  const CSzArEx& db() const { return db_; }

  std::u16string ItemPath(uint32_t index) const {
    const size_t length = SzArEx_GetFileNameUtf16(&db_, index, nullptr);
    if (length <= 1) return {};
    std::vector<UInt16> name(length);
    SzArEx_GetFileNameUtf16(&db_, index, name.data());
    std::u16string path(name.begin(), name.end() - 1);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
  }

  // The verified bytes of item `index` (which lies in a packed block), or
  // null with *error saying why not. The item's block is decoded once for all
  // its items. An item whose block could not be decoded to its end still
  // comes out when its own CRC matches (it lay before the damage).
  const uint8_t* ItemBytes(uint32_t index, uint64_t* size, SRes* error) {
    const uint32_t folder = db_.FileToFolder[index];
    *size = SzArEx_GetFileSize(&db_, index);
    if (folder != block_index_) DecodeBlock(folder);
    if (block_ == nullptr) {
      *error = block_result_;
      return nullptr;
    }
    const uint64_t offset =
        db_.UnpackPositions[index] - db_.UnpackPositions[db_.FolderToFile[folder]];
    if (offset > block_size_ || *size > block_size_ - offset) {
      *error = SZ_ERROR_ARCHIVE;
      return nullptr;
    }
    const uint8_t* bytes = block_ + offset;
    const bool verified = SzBitWithVals_Check(&db_.CRCs, index)
                              ? CrcCalc(bytes, static_cast<size_t>(*size)) == db_.CRCs.Vals[index]
                              : block_result_ == SZ_OK;
    if (!verified) {
      *error = block_result_ == SZ_OK ? SZ_ERROR_CRC : block_result_;
      return nullptr;
    }
    return bytes;
  }

 private:
  void DropBlock() {
    ISzAlloc_Free(&memory_.vt, block_);
    block_ = nullptr;
    block_size_ = 0;
  }

  void DecodeBlock(uint32_t folder) {
    DropBlock();
    block_index_ = folder;
    const uint64_t unpacked = SzAr_GetFolderUnpackSize(&db_.db, folder);
    // Its packed streams, as declared, and never more than the archive holds.
    const CSzAr& ar = db_.db;
    const uint64_t first = ar.PackPositions[ar.FoStartPackStreamIndex[folder]];
    const uint64_t last = ar.PackPositions[ar.FoStartPackStreamIndex[folder + 1]];
    const uint64_t packed = std::min<uint64_t>(last > first ? last - first : 0, archive_size_);
    const uint64_t allowed = std::min(kMaxBlockBytes, packed * kMaxExpansion + kExpansionSlack);
    if (unpacked > allowed) {
      TheInstallLog().Write("7z block too large: %llu bytes from %llu",
                            static_cast<unsigned long long>(unpacked),
                            static_cast<unsigned long long>(packed));
      block_result_ = SZ_ERROR_MEM;
      return;
    }
    block_ = static_cast<uint8_t*>(ISzAlloc_Alloc(&memory_.vt, static_cast<size_t>(unpacked)));
    if (block_ == nullptr) {
      block_result_ = SZ_ERROR_MEM;
      return;
    }
    block_size_ = static_cast<size_t>(unpacked);
    block_result_ = SzAr_DecodeFolder(&db_.db, folder, &look_.vt, db_.dataPos, block_, block_size_,
                                      &memory_.vt);
    if (block_result_ != SZ_OK)
      TheInstallLog().Write("7z block damaged: %u, %s", folder, DecoderError(block_result_));
  }

  uint64_t archive_size_;
  CZibInStream* in_;
  SeekStream seek_;
  DecoderMemory memory_;
  CLookToRead2 look_{};
  CSzArEx db_{};
  uint32_t block_index_ = UINT32_MAX;
  uint8_t* block_ = nullptr;
  size_t block_size_ = 0;
  SRes block_result_ = SZ_OK;
};

// --- CZibInStream -----------------------------------------------------------

CZibInStream::CZibInStream(const void* data, uint32_t size)
    : data_(static_cast<const uint8_t*>(data)), size_(size) {}

uint32_t CZibInStream::AddRef() { return ++refs_; }

uint32_t CZibInStream::Release() {
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

int32_t CZibInStream::Read(void* buffer, uint32_t size, uint32_t* processed) {
  if (processed) *processed = 0;
  if (position_ >= size_) return kZibFail;
  const uint32_t n = std::min(size, size_ - position_);
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  if (processed) *processed = n;
  return kZibOk;
}

int32_t CZibInStream::Seek(int64_t offset, uint32_t origin, uint64_t* new_position) {
  int64_t base = 0;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = position_;
      break;
    case 2:
      base = size_;
      break;
    default:
      return kZibInvalidFunction;
  }
  position_ = static_cast<uint32_t>(static_cast<uint64_t>(base + offset));
  if (new_position) *new_position = position_;
  return kZibOk;
}

int32_t CZibInStream::GetSize(uint64_t* size) const {
  *size = size_;
  return kZibOk;
}

// --- CZibOutStream ----------------------------------------------------------

CZibOutStream::CZibOutStream(I7zExtractCallBack* extract) : extract_(extract) {}

uint32_t CZibOutStream::AddRef() { return ++refs_; }

uint32_t CZibOutStream::Release() {
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

int32_t CZibOutStream::Write(const void* data, uint32_t size, uint32_t* processed) {
  return extract_->OnItemData(data, size, processed);
}

// --- CZibExtractCallback ----------------------------------------------------

CZibExtractCallback::CZibExtractCallback(I7zExtractCallBack* extract,
                                         const SevenZipHandler* handler)
    : extract_(extract), handler_(handler) {}

uint32_t CZibExtractCallback::AddRef() { return ++refs_; }

uint32_t CZibExtractCallback::Release() {
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

int32_t CZibExtractCallback::GetStream(uint32_t index, CZibOutStream** stream) {
  *stream = nullptr;
  const std::u16string path = handler_->ItemPath(index);
  if (path.empty()) return kZibOk;
  extract_->OnItemStart(path);
  *stream = new CZibOutStream(extract_);
  return kZibOk;
}

// --- C7zExtractImpl ---------------------------------------------------------

C7zExtractImpl::C7zExtractImpl() = default;
C7zExtractImpl::~C7zExtractImpl() { FinishDiskFile(); }

void C7zExtractImpl::Release() { delete this; }

int32_t C7zExtractImpl::ExtractToDir(const void* data, uint32_t size, std::u16string_view folder) {
  folder_ = WithSeparator(folder);
  memory_mode_ = false;
  const int32_t result = Run(data, size);
  FinishDiskFile();
  return result;
}

int32_t C7zExtractImpl::ExtractToMemory(const void* data, uint32_t size) {
  memory_mode_ = true;
  const int32_t result = Run(data, size);
  FileMemoryFile();
  return result;
}

// Items are independent of one another: one that is damaged, too large or
// cannot be written is logged and left out, and the rest still come out.
int32_t C7zExtractImpl::Run(const void* data, uint32_t size) {
  MakeCrcTable();
  SevenZipHandler handler(data, size);
  if (const SRes res = handler.Open(); res != SZ_OK) {
    TheInstallLog().Write("7z open fail: %s", DecoderError(res));
    return kZibFalse;
  }
  CZibExtractCallback* callback = new CZibExtractCallback(this, &handler);
  const CSzArEx& db = handler.db();
  for (uint32_t index = 0; index < handler.ItemCount(); ++index) {
    if (SzArEx_IsDir(&db, index)) {
      MakeItemDirectory(handler.ItemPath(index));
      continue;
    }
    if (IsLinkItem(db, index)) {
      TheInstallLog().Write("7z item skipped (not a file): %ws", handler.ItemPath(index).c_str());
      continue;
    }
    uint64_t item_size = 0;
    const uint8_t* bytes = nullptr;
    if (db.FileToFolder[index] != UINT32_MAX) {  // else an empty file
      SRes error = SZ_OK;
      bytes = handler.ItemBytes(index, &item_size, &error);
      if (bytes == nullptr) {
        TheInstallLog().Write("7z item damaged: %ws, %s", handler.ItemPath(index).c_str(),
                              DecoderError(error));
        continue;
      }
    }
    WriteItem(callback, index, bytes, item_size);
  }
  callback->Release();
  return kZibOk;
}

void C7zExtractImpl::WriteItem(CZibExtractCallback* callback, uint32_t index, const uint8_t* bytes,
                               uint64_t size) {
  CZibOutStream* out = nullptr;
  callback->PrepareOperation(0);
  callback->GetStream(index, &out);
  if (out == nullptr) return;
  int32_t result = kZibOk;
  for (uint64_t done = 0; done < size && result == kZibOk;) {
    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kWriteChunk, size - done));
    uint32_t written = 0;
    result = out->Write(bytes + done, length, &written);
    done += length;
  }
  callback->SetOperationResult(result == kZibOk ? 0 : 1);
  out->Release();
}

void C7zExtractImpl::MakeItemDirectory(const std::u16string& path) {
  std::u16string relative = path;
  while (!relative.empty() && (relative.back() == u'\\')) relative.pop_back();
  if (relative.empty()) return;
  if (!IsSafeItemPath(relative)) {
    TheInstallLog().Write("7z item path outside the folder, skipped: %ws", path.c_str());
    return;
  }
  if (memory_mode_) {
    tree_[relative];
    return;
  }
  if (!platform::MakeDirectories(folder_ + relative))
    TheInstallLog().Write("7z CreateDirectory fail, error:%d, path:%ws", platform::LastError(),
                          relative.c_str());
}

int32_t C7zExtractImpl::OnItemStart(std::u16string_view path) {
  if (memory_mode_) {
    FileMemoryFile();
    current_path_.assign(path);
    if (!IsSafeItemPath(path)) {
      TheInstallLog().Write("7z item path outside the folder, skipped: %ws", current_path_.c_str());
      return kZibFail;
    }
    memory_file_ = std::make_unique<MemoryFile>();
    memory_file_->path = current_path_;
    return kZibOk;
  }

  FinishDiskFile();
  current_path_.assign(path);
  if (!IsSafeItemPath(path)) {
    TheInstallLog().Write("7z item path outside the folder, skipped: %ws", current_path_.c_str());
    return kZibFail;
  }
  const std::u16string target = folder_ + current_path_;
  if (!OpenForReplace(target, file_, &file_path_)) {
    TheInstallLog().Write("7z CreateFile fail, error:%d, path:%ws", platform::LastError(),
                          target.c_str());
    return kZibFail;
  }
  return kZibOk;
}

int32_t C7zExtractImpl::OnItemData(const void* bytes, uint32_t length, uint32_t* written) {
  if (written) *written = 0;
  if (memory_mode_) {
    if (!memory_file_) return kZibFail;
    if (memory_file_->total + static_cast<uint64_t>(length) > kMaxMemoryFileBytes) {
      TheInstallLog().Write("7z memory file too large: %ws", memory_file_->path.c_str());
      return kZibFail;
    }
    memory_file_->chunks.emplace_back(static_cast<const char*>(bytes), length);
    memory_file_->total += length;
    if (written) *written = length;
    return kZibOk;
  }
  if (!file_.IsOpen()) return kZibFail;
  // File::Write repeats partial writes itself.
  if (file_.Write(bytes, length) != static_cast<int64_t>(length)) {
    TheInstallLog().Write("7z WriteFile fail, path:%ws", file_path_.c_str());
    return kZibFail;
  }
  if (written) *written = length;
  return kZibOk;
}

void C7zExtractImpl::FinishDiskFile() {
  if (!file_.IsOpen()) return;
  file_.Close();
  if (IsDriverFile(current_path_)) {
    const std::u16string drivers = DriversFolder();
    platform::MakeDirectories(drivers);
    const std::u16string copy = drivers + FileNameOf(current_path_);
    if (!platform::CopyFileTo(file_path_, copy, false))
      TheInstallLog().Write("7z CopyFile fail, error:%d, path:%ws", platform::LastError(),
                            copy.c_str());
  }
}

bool C7zExtractImpl::OpenForReplace(const std::u16string& target, File& file,
                                    std::u16string* opened, uint32_t share) {
  const size_t slash = target.find_last_of(u"\\/");
  if (slash != std::u16string::npos && slash > 2)
    platform::MakeDirectories(std::u16string_view(target).substr(0, slash));
  auto open = [&](const std::u16string& path) {
    if (file.Open(path, File::Access::ReadWrite, File::Disposition::CreateAlways, share) != 0)
      return false;
    if (opened) *opened = path;
    return true;
  };
  if (open(target)) return true;
  if (!platform::FileExists(target)) return false;

  // In use: move it aside and let Windows delete it at the next start.
  const std::u16string aside = target + u"_d_" + Hex(platform::TickCount());
  platform::RemoveFile(aside);
  if (platform::MovePath(target, aside)) {
    TheInstallLog().Write("MoveFileEx Rename file succeed, path:%ws", aside.c_str());
    platform::MovePath(aside, u"", platform::kMoveDelayUntilReboot);
    if (open(target)) return true;
  } else {
    TheInstallLog().Write("MoveFileEx Rename file fail, error:%d", platform::LastError());
  }
  // Else a twin that takes the target's place at the next start.
  const std::u16string twin = target + u"0";
  if (!open(twin)) return false;
  platform::MovePath(twin, target,
                     platform::kMoveReplaceExisting | platform::kMoveDelayUntilReboot);
  return true;
}

// --- memory mode --------------------------------------------------------------

void C7zExtractImpl::FileMemoryFile() {
  if (!memory_file_) return;
  const size_t slash = memory_file_->path.rfind(u'\\');
  const std::u16string key =
      slash == std::u16string::npos ? u"." : memory_file_->path.substr(0, slash);
  tree_[key].push_back(std::move(memory_file_));
}

int32_t C7zExtractImpl::ExtractMemoryFiles(std::u16string_view folder) {
  folder_ = WithSeparator(folder);
  platform::MakeDirectories(folder_);
  for (const auto& [key, files] : tree_)
    if (key != u".") platform::MakeDirectories(folder_ + key);
  for (const auto& [key, files] : tree_) {
    for (const auto& file : files) {
      const std::u16string path = folder_ + file->path;
      if (!CreateFileByMem(*file, path)) {
        TheInstallLog().Write("ExtractMemoryFiles WriteFile fail, path:%ws", path.c_str());
        continue;
      }
      if (IsDriverFile(file->path)) {
        const std::u16string drivers = DriversFolder();
        platform::MakeDirectories(drivers);
        const std::u16string copy = drivers + FileNameOf(file->path);
        if (!CreateFileByMem(*file, copy))
          TheInstallLog().Write("ExtractMemoryFiles WriteFile fail, path:%ws", copy.c_str());
      }
    }
  }
  return kZibOk;
}

bool C7zExtractImpl::CreateFileByMem(const MemoryFile& memory, const std::u16string& path) {
  File file;
  std::u16string written_path;
  if (!OpenForReplace(path, file, &written_path, File::kShareRead)) {
    TheInstallLog().Write("CreateFileByMem CreateFile error:%d, path:%ws", platform::LastError(),
                          path.c_str());
    return false;
  }
  for (const auto& chunk : memory.chunks) {
    if (file.Write(chunk.data(), chunk.size()) != static_cast<int64_t>(chunk.size())) {
      TheInstallLog().Write("CreateFileByMem WriteFile error:%d, path:%ws", platform::LastError(),
                            written_path.c_str());
      file.Close();
      platform::RemoveFile(written_path);
      return false;
    }
  }
  file.Close();
  if (!ChecksumFileByMem(memory, written_path)) {
    platform::RemoveFile(written_path);
    TheInstallLog().Write("ChecksumFileByMem return%d, path:%ws", 0, written_path.c_str());
    return false;
  }
  return true;
}

bool C7zExtractImpl::ChecksumFileByMem(const MemoryFile& memory, const std::u16string& path) {
  File file;
  if (int e =
          file.Open(path, File::Access::Read, File::Disposition::OpenExisting, File::kShareRead)) {
    TheInstallLog().Write("ChecksumFileByMem CreateFile error:%d, path:%ws", e, path.c_str());
    return false;
  }
  bool same = file.Size() == static_cast<int64_t>(memory.total);
  std::string buffer;
  for (const auto& chunk : memory.chunks) {
    if (!same) break;
    buffer.resize(chunk.size());
    same = file.Read(buffer.data(), buffer.size()) == static_cast<int64_t>(chunk.size()) &&
           buffer == chunk;
  }
  if (!same)
    TheInstallLog().Write("ChecksumFileByMem memcmp return not same, path:%ws", path.c_str());
  return same;
}

}  // namespace app
