#include "support/sim/telemetry_tool.h"

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "support/process.h"

namespace testsupport {
namespace {

std::string Quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

}  // namespace

ToolRun RunTelemetryTool(const std::vector<std::string>& args) {
  std::string command = Quoted(BuiltProgram("zentrel-telemetry"));
  for (const std::string& a : args) command += " " + Quoted(a);
  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::string out;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  std::istringstream lines(out);
  std::string line;
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  while (std::getline(lines, line)) {
    Json::Value value;
    std::string errors;
    if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors))
      value = Json::Value();
    run.lines.push_back(value);
  }
  return run;
}

}  // namespace testsupport
