// Named sections and events of the simulated machine, seen by every process
// that runs on the machine, and the probes of named objects: the objects the
// processes hold and those the description's "kernel_objects" list says other
// software holds (mutexes, events, semaphores, pipes).
//
// Each object is one file in the machine's objects/ folder. A holder keeps the
// file open with a shared flock, so the object exists exactly while some
// handle has it open, in this process or another, and a process that dies
// lets go of its objects with its descriptors. A creator that gets an
// exclusive lock on the file knows that nobody holds the object and
// (re)initialises it before it takes the shared lock; the last holder to
// leave removes the file. flock converts between shared and exclusive in two
// steps, not atomically, so every create, open and release runs under one
// exclusive lock per machine (objects.lock beside the folder).
//
// The file begins with a header page (kind, size, event state) that every
// holder maps shared, so an event's state is an atomic word in memory that all
// holders see; a section's bytes follow the header page.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "base/text.h"
#include "platform/errors.h"
#include "platform/kernel_objects.h"
#include "platform/sim/hardware_description.h"
#include "platform/sim/machine.h"

namespace platform {
namespace {

constexpr uint32_t kMagic = 0x4A424F5A;  // "ZOBJ"

// Mutexes and semaphores are never created by sim processes; their kinds
// only give probes something to compare with.
enum class Kind : uint32_t { Section = 1, Event = 2, Mutex = 3, Semaphore = 4 };

struct Header {
  uint32_t magic;
  Kind kind;
  uint64_t size;  // bytes of a section
  uint32_t manual_reset;
  uint32_t signalled;  // accessed atomically only
};

static_assert(std::atomic_ref<uint32_t>::is_always_lock_free,
              "event state is shared between processes through plain memory");

size_t PageSize() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

// Object names compare with regard to case, as on Windows. "Local\" names the
// session namespace where unprefixed names live; "Global\" is a namespace of
// its own. Everything but plain characters is escaped, so distinct names give
// distinct files.
std::string ObjectFileName(std::u16string_view name) {
  if (name.starts_with(u"Local\\")) name.remove_prefix(6);
  std::string out;
  for (char16_t c : name) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                       (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'{' || c == u'}';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "%%%04X", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  // Host file names end at 255 bytes; long names keep a prefix and a hash.
  if (out.size() > 200) {
    uint64_t hash = 14695981039346656037ull;
    for (char16_t c : name) hash = (hash ^ c) * 1099511628211ull;
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
    out = out.substr(0, 150) + tail;
  }
  return out;
}

int FlockRetrying(int fd, int operation) {
  int r;
  do {
    r = ::flock(fd, operation);
  } while (r != 0 && errno == EINTR);
  return r;
}

// The machine-wide lock around creating, opening and releasing objects.
class Guard {
 public:
  explicit Guard(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0 && FlockRetrying(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Guard() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string ObjectsFolder() { return sim::CurrentMachine().folder() + "/objects"; }
std::string GuardPath() { return sim::CurrentMachine().folder() + "/objects.lock"; }

// One handle on a named object: the open file with its shared lock and the
// shared mapping of the header page (and a section's bytes).
class Holder {
 public:
  Holder() = default;
  ~Holder() { Close(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // Creates the object or, when another handle holds it, joins it
  // (already_existed). With create false only joins, failing with
  // kErrorFileNotFound when nobody holds it.
  int Acquire(std::u16string_view name, Kind kind, bool create, uint64_t size, bool manual_reset,
              bool initially_signalled) {
    Close();
    if (name.empty()) return kErrorInvalidParameter;
    if (kind == Kind::Section && size == 0) return kErrorInvalidParameter;
    const std::string folder = ObjectsFolder();
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return kErrorAccessDenied;
    Guard guard(GuardPath());
    if (!guard.ok()) return kErrorAccessDenied;

    // Kept for Close, which must not depend on the machine still being the
    // current one.
    guard_path_ = GuardPath();
    path_ = folder + "/" + ObjectFileName(name);
    fd_ = ::open(path_.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      const int error = errno == ENOENT ? kErrorFileNotFound : kErrorAccessDenied;
      path_.clear();
      return error;
    }
    const size_t page = PageSize();
    const size_t data_size = kind == Kind::Section ? static_cast<size_t>(size) : 0;
    if (data_size != size || data_size > SIZE_MAX - page) return Fail(kErrorNotEnoughMemory);

    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      // Nobody holds it: what the file holds is left over from holders that
      // are gone.
      if (!create) {
        ::unlink(path_.c_str());
        return Fail(kErrorFileNotFound);
      }
      if (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, static_cast<off_t>(page + data_size)) != 0)
        return Fail(kErrorNotEnoughMemory);
      if (int error = Map(page + data_size)) return Fail(error);
      Header* h = header();
      h->kind = kind;
      h->size = data_size;
      h->manual_reset = manual_reset ? 1 : 0;
      std::atomic_ref<uint32_t>(h->signalled).store(initially_signalled ? 1 : 0);
      h->magic = kMagic;
      if (FlockRetrying(fd_, LOCK_SH) != 0) return Fail(kErrorAccessDenied);
      already_existed_ = false;
      return 0;
    }
    if (errno != EWOULDBLOCK) return Fail(kErrorAccessDenied);
    // Held elsewhere; only other guard holders ever take the exclusive lock,
    // so this does not wait.
    if (FlockRetrying(fd_, LOCK_SH) != 0) return Fail(kErrorAccessDenied);
    struct stat st;
    if (::fstat(fd_, &st) != 0 || static_cast<size_t>(st.st_size) < page)
      return Fail(kErrorInvalidData);
    if (int error = Map(page)) return Fail(error);
    const Header existing = *header();
    if (existing.magic != kMagic) return Fail(kErrorInvalidData);
    // One namespace for all kinds, as on Windows.
    if (existing.kind != kind) return Fail(kErrorInvalidHandle);
    if (kind == Kind::Section) {
      // The view covers what the caller asked for; a smaller existing section
      // cannot give that.
      if (existing.size < data_size) return Fail(kErrorAccessDenied);
      ::munmap(map_, map_size_);
      map_ = nullptr;
      if (int error = Map(page + data_size)) return Fail(error);
    }
    already_existed_ = true;
    return 0;
  }

  void Close() {
    if (map_ != nullptr) ::munmap(map_, map_size_);
    map_ = nullptr;
    map_size_ = 0;
    if (fd_ < 0) return;
    {
      Guard guard(guard_path_);
      // The last holder removes the file. Converting to exclusive first drops
      // the shared lock, which is safe only under the guard.
      if (guard.ok() && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
      ::close(fd_);
    }
    fd_ = -1;
    path_.clear();
  }

  bool held() const { return fd_ >= 0; }
  bool already_existed() const { return already_existed_; }
  Header* header() const { return static_cast<Header*>(map_); }
  void* data() const { return map_ == nullptr ? nullptr : static_cast<char*>(map_) + PageSize(); }

 private:
  int Map(size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return kErrorNotEnoughMemory;
    map_ = p;
    map_size_ = bytes;
    return 0;
  }

  // Lets go of a half-acquired object; the file stays for whoever holds it.
  int Fail(int error) {
    if (map_ != nullptr) ::munmap(map_, map_size_);
    map_ = nullptr;
    map_size_ = 0;
    ::close(fd_);
    fd_ = -1;
    path_.clear();
    return error;
  }

  std::string guard_path_;
  std::string path_;
  int fd_ = -1;
  void* map_ = nullptr;
  size_t map_size_ = 0;
  bool already_existed_ = false;
};

}  // namespace

struct NamedSection::Impl {
  Holder holder;
};

NamedSection::NamedSection() : impl_(std::make_unique<Impl>()) {}
NamedSection::~NamedSection() = default;

int NamedSection::Create(std::u16string_view name, size_t size) {
  return impl_->holder.Acquire(name, Kind::Section, true, size, false, false);
}

bool NamedSection::already_existed() const {
  return impl_->holder.held() && impl_->holder.already_existed();
}

void* NamedSection::data() const { return impl_->holder.data(); }
void NamedSection::Release() { impl_->holder.Close(); }

struct NamedEvent::Impl {
  Holder holder;
  std::atomic_ref<uint32_t> state() const {
    return std::atomic_ref<uint32_t>(holder.header()->signalled);
  }
};

NamedEvent::NamedEvent() : impl_(std::make_unique<Impl>()) {}
NamedEvent::~NamedEvent() = default;

int NamedEvent::Create(std::u16string_view name, bool manual_reset, bool initially_signalled,
                       bool /*open_to_everyone*/) {
  // The simulated machine has one user: every process may open every object.
  return impl_->holder.Acquire(name, Kind::Event, true, 0, manual_reset, initially_signalled);
}

int NamedEvent::Open(std::u16string_view name) {
  return impl_->holder.Acquire(name, Kind::Event, false, 0, false, false);
}

bool NamedEvent::already_existed() const {
  return impl_->holder.held() && impl_->holder.already_existed();
}

bool NamedEvent::IsOpen() const { return impl_->holder.held(); }

bool NamedEvent::Set() {
  if (!IsOpen()) return false;
  impl_->state().store(1);
  return true;
}

bool NamedEvent::Reset() {
  if (!IsOpen()) return false;
  impl_->state().store(0);
  return true;
}

bool NamedEvent::IsSignalled() {
  if (!IsOpen()) return false;
  if (impl_->holder.header()->manual_reset) return impl_->state().load() == 1;
  uint32_t expected = 1;
  return impl_->state().compare_exchange_strong(expected, 0);
}

void NamedEvent::Close() { impl_->holder.Close(); }

namespace {

// The name as the session namespace knows it: "Local\x" and "x" are one.
std::u16string_view SessionName(std::u16string_view name) {
  if (name.starts_with(u"Local\\")) name.remove_prefix(6);
  return name;
}

const char* TypeName(NamedObjectType type) {
  switch (type) {
    case NamedObjectType::Mutex:
      return "mutex";
    case NamedObjectType::Event:
      return "event";
    case NamedObjectType::Semaphore:
      return "semaphore";
  }
  return "";
}

Kind KindOf(NamedObjectType type) {
  switch (type) {
    case NamedObjectType::Mutex:
      return Kind::Mutex;
    case NamedObjectType::Event:
      return Kind::Event;
    case NamedObjectType::Semaphore:
      return Kind::Semaphore;
  }
  return Kind::Event;
}

ObjectOpen Access(const Json::Value& entry) {
  return entry.get("access", "ok").asString() == "denied" ? ObjectOpen::Denied : ObjectOpen::Opened;
}

}  // namespace

ObjectOpen ProbeNamedObject(NamedObjectType type, std::u16string_view name) {
  if (name.empty()) return ObjectOpen::Failed;
  const std::u16string_view wanted = SessionName(name);
  // What the description says other software holds.
  for (const auto& o : sim::DescriptionMember("kernel_objects")) {
    const std::string kind = o.get("type", "").asString();
    if (kind == "device" || kind == "pipe") continue;
    if (SessionName(cf::text::FromUtf8(o.get("name", "").asString())) != wanted) continue;
    // One namespace for every kind: another kind's name is not this one's.
    return kind == TypeName(type) ? Access(o) : ObjectOpen::Failed;
  }
  // What processes on the machine hold.
  Holder holder;
  switch (holder.Acquire(name, KindOf(type), false, 0, false, false)) {
    case 0:
      return ObjectOpen::Opened;
    case kErrorFileNotFound:
      return ObjectOpen::Absent;
    case kErrorAccessDenied:
      return ObjectOpen::Denied;
    default:
      return ObjectOpen::Failed;
  }
}

ObjectOpen ProbeNamedPipe(std::u16string_view path) {
  for (const auto& o : sim::DescriptionMember("kernel_objects")) {
    if (o.get("type", "").asString() != "pipe") continue;
    if (!cf::text::EqualsIgnoreCase(cf::text::FromUtf8(o.get("name", "").asString()), path))
      continue;
    if (o.get("busy", false).asBool()) return ObjectOpen::Failed;  // ERROR_PIPE_BUSY
    return Access(o);
  }
  return ObjectOpen::Absent;
}

bool CurrentSessionId(uint32_t& id) {
  const auto& session = sim::CurrentMachine().spec().session;
  for (const auto& f : session.failing)
    if (f == "ProcessIdToSessionId") return false;
  id = session.id;
  return true;
}

}  // namespace platform
