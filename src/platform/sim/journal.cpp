#include "platform/sim/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/sim/machine.h"

namespace platform::sim {

void AppendJournal(const Json::Value& entry) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  const std::string line = Json::writeString(w, entry) + "\n";
  const std::string path = CurrentMachine().folder() + "/journal.jsonl";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ::flock(fd, LOCK_EX);
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

}  // namespace platform::sim
