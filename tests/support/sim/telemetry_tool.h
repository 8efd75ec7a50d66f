// Runs the built zentrel-telemetry and reads its JSON lines.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace testsupport {

struct ToolRun {
  int exitCode = -1;
  std::vector<Json::Value> lines;  // one per record; null for a line that is not JSON
};

ToolRun RunTelemetryTool(const std::vector<std::string>& args);

}  // namespace testsupport
