// Named kernel objects that work across processes: on Windows the real
// section and event objects; on the simulated machine objects that every
// process running on the same machine sees. Also the probes that learn
// whether other software holds a named object or serves a named pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

// A named shared-memory section backed by the page file. Exists while any
// process holds it.
class NamedSection {
 public:
  NamedSection();
  ~NamedSection();
  NamedSection(const NamedSection&) = delete;
  NamedSection& operator=(const NamedSection&) = delete;

  // Creates the section, or opens it when another process holds it already
  // (then already_existed() is true, as with ERROR_ALREADY_EXISTS), and maps
  // size bytes of it. A new section is zero-filled. Returns 0 or a Win32
  // error; on error nothing is held.
  int Create(std::u16string_view name, size_t size);
  bool already_existed() const;
  // The mapped view (read/write), or null.
  void* data() const;
  void Release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A named event. Exists while any process holds it.
class NamedEvent {
 public:
  NamedEvent();
  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  // Creates the event (or opens the existing one: already_existed()). With
  // open_to_everyone any process of any user may open it to set, reset and
  // wait for it. Returns 0 or a Win32 error.
  int Create(std::u16string_view name, bool manual_reset, bool initially_signalled,
             bool open_to_everyone = false);
  // Opens an existing event to set, reset and wait for it; kErrorFileNotFound
  // when no process holds it.
  int Open(std::u16string_view name);
  bool already_existed() const;
  bool IsOpen() const;
  bool Set();
  bool Reset();
  // True when the event is signalled now (a wait of zero milliseconds; for an
  // auto-reset event a true result consumes the signal).
  bool IsSignalled();
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What opening a named object found. The handle is closed at once.
enum class ObjectOpen {
  Opened,  // the object exists and the open worked
  Denied,  // the object exists but its access list refuses the open
  Absent,  // no object has the name (ERROR_FILE_NOT_FOUND)
  Failed,  // any other error: the name belongs to an object of another kind,
           // a pipe has no free instance, the name is malformed, ...
};

enum class NamedObjectType { Mutex, Event, Semaphore };

// Opens the named mutex, event or semaphore with full access
// (MUTEX_ALL_ACCESS, EVENT_ALL_ACCESS, SEMAPHORE_ALL_ACCESS). Names compare
// with regard to case; "Local\" names the session's namespace, which plain
// names use, and "Global\" the machine's.
ObjectOpen ProbeNamedObject(NamedObjectType type, std::u16string_view name);

// Connects to a named pipe ("\\.\pipe\name") for reading and writing, no
// sharing, as an existing file, and disconnects at once. The connection
// allows the pipe's server to identify the caller but never to impersonate
// it (SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION): a pipe of another
// process must not act with the installer's rights.
ObjectOpen ProbeNamedPipe(std::u16string_view path);

// The terminal-services session of the own process (ProcessIdToSessionId);
// false when it cannot be had.
bool CurrentSessionId(uint32_t& id);

}  // namespace platform
