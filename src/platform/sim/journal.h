// The journal of a simulated machine: one JSON object a line in journal.jsonl
// in the machine folder, for what the machine was asked to do that leaves no
// other trace (shell opens, launches, ...). Tests read it back.
#pragma once

#include <json/json.h>

#include <string>

namespace platform::sim {

void AppendJournal(const Json::Value& entry);

}  // namespace platform::sim
