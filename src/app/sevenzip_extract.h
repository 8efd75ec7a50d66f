// Unpacking a 7z archive that sits in memory (the packet inside the
// installer's own image), to a folder or first into memory files. The archive
// is read by 7-Zip's C decoder straight from the memory block through
// CZibInStream; this object owns what happens on the disk: folders, files in
// use, drivers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace app {

// Result codes, as the COM-style stream interfaces give them.
inline constexpr int32_t kZibOk = 0;     // S_OK
inline constexpr int32_t kZibFalse = 1;  // S_FALSE: not an archive that opens
inline constexpr int32_t kZibFail = static_cast<int32_t>(0x80004005);             // E_FAIL
inline constexpr int32_t kZibInvalidFunction = static_cast<int32_t>(0x80030001);  // bad seek origin

// Largest memory file in memory mode (500 MiB).
inline constexpr uint64_t kMaxMemoryFileBytes = 524288000;

// What the decoder may take from the archive's own numbers. A packed block
// (a solid block, or one item's stream) is decoded whole into memory, so its
// declared unpacked size is checked before anything is allocated: at most
// kMaxBlockBytes, and at most kMaxExpansion times its packed size (plus
// kExpansionSlack; LZMA turns a run of zeros into a few thousandth of its
// size, never less). All the decoder's memory together (headers, probability
// tables, filter buffers, the block) stays within kMaxDecoderBytes and within
// kMaxExpansion times the archive's size plus kDecoderSlack. A block or header
// over a limit is refused as damaged instead of allocated.
inline constexpr uint64_t kMaxBlockBytes = 256ull << 20;
inline constexpr uint64_t kMaxExpansion = 16384;
inline constexpr uint64_t kExpansionSlack = 1ull << 20;
inline constexpr uint64_t kMaxDecoderBytes = 2 * kMaxBlockBytes + (64ull << 20);
inline constexpr uint64_t kDecoderSlack = 32ull << 20;

class I7zExtract {
 public:
  // Unpacks every item under `folder`; 0 when the archive could be read.
  virtual int32_t ExtractToDir(const void* data, uint32_t size, std::u16string_view folder) = 0;
  // Unpacks every item into memory files; 0 when the archive could be read.
  virtual int32_t ExtractToMemory(const void* data, uint32_t size) = 0;
  // Writes the memory files under `folder`; always 0.
  virtual int32_t ExtractMemoryFiles(std::u16string_view folder) = 0;
  virtual void Release() = 0;

 protected:
  virtual ~I7zExtract() = default;
};

// What the output side calls for each item.
class I7zExtractCallBack {
 public:
  virtual int32_t OnItemStart(std::u16string_view path) = 0;
  virtual int32_t OnItemData(const void* bytes, uint32_t length, uint32_t* written) = 0;

 protected:
  virtual ~I7zExtractCallBack() = default;
};

// The archive bytes in memory, as a seekable input stream.
class CZibInStream {
 public:
  CZibInStream(const void* data, uint32_t size);
  uint32_t AddRef();
  uint32_t Release();

  // Copies min(size, remaining) bytes and advances; fails with kZibFail at or
  // past the end.
  int32_t Read(void* buffer, uint32_t size, uint32_t* processed);
  // origin 0 from the start, 1 from the position, 2 from the end; keeps the
  // low 32 bits as the new position. Other origins: kZibInvalidFunction.
  int32_t Seek(int64_t offset, uint32_t origin, uint64_t* new_position);
  int32_t GetSize(uint64_t* size) const;
  uint32_t position() const { return position_; }

 private:
  ~CZibInStream() = default;
  uint32_t refs_ = 1;
  const uint8_t* data_;
  uint32_t size_;
  uint32_t position_ = 0;
};

// One item's output: forwards the bytes to the extraction object.
class CZibOutStream {
 public:
  explicit CZibOutStream(I7zExtractCallBack* extract);
  uint32_t AddRef();
  uint32_t Release();
  int32_t Write(const void* data, uint32_t size, uint32_t* processed);

 private:
  ~CZibOutStream() = default;
  uint32_t refs_ = 1;
  I7zExtractCallBack* extract_;
};

// The opened archive (the decoder's database), defined with the code.
class SevenZipHandler;

// Asked for each item: takes the item's path from the handler, announces it
// and hands out the item's output stream.
class CZibExtractCallback {
 public:
  CZibExtractCallback(I7zExtractCallBack* extract, const SevenZipHandler* handler);
  uint32_t AddRef();
  uint32_t Release();

  int32_t SetTotal(uint64_t) { return kZibOk; }
  int32_t SetCompleted(const uint64_t*) { return kZibOk; }
  int32_t PrepareOperation(int32_t) { return kZibOk; }
  int32_t SetOperationResult(int32_t) { return kZibOk; }
  // Item `index`'s path (archive-relative, '\' separators); announces it
  // with OnItemStart and returns a new stream (owned by the caller), or null
  // when the item has no path.
  int32_t GetStream(uint32_t index, CZibOutStream** stream);

 private:
  ~CZibExtractCallback() = default;
  uint32_t refs_ = 1;
  I7zExtractCallBack* extract_;
  const SevenZipHandler* handler_;
};

class C7zExtractImpl : public I7zExtract, public I7zExtractCallBack {
 public:
  C7zExtractImpl();

  int32_t ExtractToDir(const void* data, uint32_t size, std::u16string_view folder) override;
  int32_t ExtractToMemory(const void* data, uint32_t size) override;
  int32_t ExtractMemoryFiles(std::u16string_view folder) override;
  void Release() override;

  int32_t OnItemStart(std::u16string_view path) override;
  int32_t OnItemData(const void* bytes, uint32_t length, uint32_t* written) override;

  struct MemoryFile {
    std::u16string path;  // archive-relative
    uint32_t total = 0;
    std::vector<std::string> chunks;
  };

  // Opens `target` for writing (creating its folders), moving an in-use file
  // aside (deleted at the next restart) or else writing a twin "<target>0"
  // that replaces it then. *opened receives the path actually opened.
  bool OpenForReplace(const std::u16string& target, platform::File& file,
                      std::u16string* opened = nullptr,
                      uint32_t share = platform::File::kShareNone);

  // Writes a memory file and reads it back to compare; false (and no file)
  // when either fails.
  bool CreateFileByMem(const MemoryFile& file, const std::u16string& path);
  bool ChecksumFileByMem(const MemoryFile& file, const std::u16string& path);

  // Memory files by folder relative to the destination ("." for the top).
  const std::map<std::u16string, std::vector<std::unique_ptr<MemoryFile>>>& memory_tree() const {
    return tree_;
  }

 private:
  ~C7zExtractImpl() override;
  int32_t Run(const void* data, uint32_t size);
  // Hands one item's verified bytes to the output side.
  void WriteItem(CZibExtractCallback* callback, uint32_t index, const uint8_t* bytes,
                 uint64_t size);
  void FinishDiskFile();
  void FileMemoryFile();
  // Item directories are created under the destination rather than written.
  void MakeItemDirectory(const std::u16string& path);

  std::u16string folder_;        // with a final separator
  std::u16string current_path_;  // archive-relative path of the current item
  bool memory_mode_ = false;
  platform::File file_;       // the current disk file; closed when none
  std::u16string file_path_;  // where file_ writes (the target or its twin)
  std::unique_ptr<MemoryFile> memory_file_;
  std::map<std::u16string, std::vector<std::unique_ptr<MemoryFile>>> tree_;
};

// A path of an archive item that stays inside the destination: relative, no
// drive, no "..", no stream names. Items with other paths are not written.
bool IsSafeItemPath(std::u16string_view path);

}  // namespace app
