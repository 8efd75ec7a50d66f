// A JSON list that the simulated machine keeps in a file of its folder (the
// firewall's authorised programs, the folders given a protected access list),
// read and rewritten under a lock file so that the machine's processes see
// one another's changes.
#pragma once

#include <fcntl.h>
#include <json/json.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/sim/machine.h"

namespace platform::sim {

// Runs `op` on the list in <machine folder>/<name>.json under the lock
// <name>.lock; writes the list back when `op` returns true. A missing or
// unreadable file is an empty list.
template <typename F>
void UpdateStateList(const std::string& name, F&& op) {
  const std::string folder = CurrentMachine().folder();
  const std::string path = folder + "/" + name + ".json";
  const int lock =
      ::open((folder + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  Json::Value list(Json::arrayValue);
  {
    std::ifstream in(path);
    Json::CharReaderBuilder b;
    std::string errors;
    if (in && (!Json::parseFromStream(b, in, &list, &errors) || !list.isArray()))
      list = Json::Value(Json::arrayValue);
  }
  if (op(list)) std::ofstream(path, std::ios::trunc) << list.toStyledString();
  if (lock >= 0) ::close(lock);
}

}  // namespace platform::sim
