#include "app/sevenzip_extract.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#if !defined(_WIN32)
#include <locale.h>
#endif

#include "app/install_log.h"
#include "common/text.h"
#include "platform/errors.h"
#include "platform/system_info.h"

namespace app {
namespace {

using platform::File;

constexpr uint32_t kReadChunk = 256 * 1024;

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

// What libarchive reads the archive through: the memory stream and a buffer
// for the bytes of one read.
struct Source {
  CZibInStream* in;
  std::vector<char> buffer;
};

la_ssize_t ReadSource(struct archive*, void* data, const void** out) {
  auto* source = static_cast<Source*>(data);
  uint64_t size = 0;
  source->in->GetSize(&size);
  *out = source->buffer.data();
  if (source->in->position() >= size) return 0;  // the end, not an error, for libarchive
  uint32_t got = 0;
  if (source->in->Read(source->buffer.data(), static_cast<uint32_t>(source->buffer.size()), &got) !=
      kZibOk)
    return -1;
  return got;
}

la_int64_t SeekSource(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<Source*>(data);
  uint64_t position = 0;
  const uint32_t origin = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? 1
                          : whence == SEEK_END ? 2
                                               : 3;
  if (source->in->Seek(offset, origin, &position) != kZibOk) return ARCHIVE_FATAL;
  return static_cast<la_int64_t>(position);
}

// 7z keeps names in UTF-16. libarchive hands them over in the C library's
// character set outside Windows, which in a process that never chose a
// locale is ASCII: names in other scripts would be lost. The reading thread
// uses a UTF-8 character set while it reads (Windows keeps the names in
// UTF-16 and needs nothing).
class Utf8NamesOnThisThread {
 public:
#if defined(_WIN32)
  Utf8NamesOnThisThread() {}  // user-provided: holding one is no unused variable
#else
  Utf8NamesOnThisThread() {
    utf8_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8_ != static_cast<locale_t>(0)) previous_ = ::uselocale(utf8_);
  }
  ~Utf8NamesOnThisThread() {
    if (utf8_ == static_cast<locale_t>(0)) return;
    ::uselocale(previous_);
    ::freelocale(utf8_);
  }

 private:
  locale_t utf8_ = static_cast<locale_t>(0);
  locale_t previous_ = static_cast<locale_t>(0);
#endif
};

std::u16string ItemPath(struct archive_entry* entry) {
#if defined(_WIN32)
  // wchar_t is UTF-16 here, as the archive keeps the names.
  if (const wchar_t* wide = archive_entry_pathname_w(entry))
    return std::u16string(reinterpret_cast<const char16_t*>(wide));
#endif
  const char* utf8 = archive_entry_pathname_utf8(entry);
  return utf8 ? cf::text::FromUtf8(utf8) : std::u16string();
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

CZibExtractCallback::CZibExtractCallback(I7zExtractCallBack* extract, struct archive* handler)
    : extract_(extract), handler_(handler) {}

uint32_t CZibExtractCallback::AddRef() { return ++refs_; }

uint32_t CZibExtractCallback::Release() {
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

int32_t CZibExtractCallback::GetStream(const std::u16string& path, CZibOutStream** stream) {
  *stream = nullptr;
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

// libarchive gives up on the whole archive after a damaged item, so the
// run opens it again and goes on after that item: the items of other packed
// streams still come out. Each pass starts at a later item, so the passes end.
int32_t C7zExtractImpl::Run(const void* data, uint32_t size) {
  Utf8NamesOnThisThread utf8_names;
  size_t resume_at = 0;
  for (bool first_pass = true;; first_pass = false) {
    size_t failed_at = 0;
    const PassResult r = Pass(data, size, resume_at, &failed_at);
    if (r == PassResult::kCannotOpen) return first_pass ? kZibFalse : kZibOk;
    if (r == PassResult::kDone) return kZibOk;
    resume_at = std::max(resume_at, failed_at) + 1;
  }
}

C7zExtractImpl::PassResult C7zExtractImpl::Pass(const void* data, uint32_t size, size_t resume_at,
                                                size_t* failed_at) {
  struct archive* handler = archive_read_new();
  if (handler == nullptr) return PassResult::kCannotOpen;
  archive_read_support_format_7zip(handler);
  CZibInStream* in = new CZibInStream(data, size);
  Source source{in, std::vector<char>(kReadChunk)};
  archive_read_set_read_callback(handler, ReadSource);
  archive_read_set_seek_callback(handler, SeekSource);
  archive_read_set_callback_data(handler, &source);

  PassResult result = PassResult::kDone;
  if (archive_read_open1(handler) != ARCHIVE_OK) {
    TheInstallLog().Write("7z open fail: %s", archive_error_string(handler));
    result = PassResult::kCannotOpen;
  } else {
    CZibExtractCallback* callback = new CZibExtractCallback(this, handler);
    for (size_t index = 0;; ++index) {
      struct archive_entry* entry = nullptr;
      int r = archive_read_next_header(handler, &entry);
      if (r == ARCHIVE_EOF) break;
      if (r == ARCHIVE_FATAL || r == ARCHIVE_RETRY) {
        // The headers are read with the first item: failing there is failing
        // to open the archive. Later it is this item (or one before it that
        // could not be passed over) that is damaged.
        TheInstallLog().Write("7z header fail: %s", archive_error_string(handler));
        *failed_at = index;
        result = index == 0 ? PassResult::kCannotOpen : PassResult::kItemFailed;
        break;
      }
      if (index < resume_at || r == ARCHIVE_FAILED) continue;

      std::u16string path = ItemPath(entry);
      std::replace(path.begin(), path.end(), u'/', u'\\');
      const auto type = archive_entry_filetype(entry);
      if (type == AE_IFDIR) {
        MakeItemDirectory(path);
        continue;
      }
      if (type != AE_IFREG) {
        TheInstallLog().Write("7z item skipped (not a file): %ws", path.c_str());
        continue;
      }
      CZibOutStream* out = nullptr;
      callback->PrepareOperation(0);
      callback->GetStream(path, &out);
      if (out == nullptr) continue;
      bool writing = true;
      int64_t expected = 0;
      const void* block = nullptr;
      size_t length = 0;
      la_int64_t offset = 0;
      while ((r = archive_read_data_block(handler, &block, &length, &offset)) == ARCHIVE_OK ||
             r == ARCHIVE_WARN) {
        if (!writing) continue;  // read on: the next item may need this one's bytes
        // Holes (which 7z does not make) are written as zeros.
        std::vector<char> zeros;
        if (offset > expected) zeros.assign(static_cast<size_t>(offset - expected), 0);
        uint32_t written = 0;
        if ((!zeros.empty() &&
             out->Write(zeros.data(), static_cast<uint32_t>(zeros.size()), &written) != kZibOk) ||
            (length > 0 && out->Write(block, static_cast<uint32_t>(length), &written) != kZibOk))
          writing = false;
        expected = offset + static_cast<la_int64_t>(length);
      }
      callback->SetOperationResult(r == ARCHIVE_EOF ? 0 : 1);
      out->Release();
      if (r != ARCHIVE_EOF) {
        TheInstallLog().Write("7z item damaged: %ws, %s", path.c_str(),
                              archive_error_string(handler));
        if (r == ARCHIVE_FATAL) {
          *failed_at = index;
          result = PassResult::kItemFailed;
          break;
        }
      }
    }
    callback->Release();
  }
  archive_read_free(handler);
  in->Release();
  return result;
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
