// Starting the project's own executables from tests, as a user would.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Host path of an executable the build made beside the tests ("zentrel").
std::string BuiltProgram(const std::string& name);

// Runs a program with arguments, waits for it and returns its exit code (-1
// when it could not start). Children inherit the environment, so on the sim
// they run on the current machine.
int RunProgram(const std::string& path, const std::vector<std::string>& args);

// As RunProgram, with what the program writes to its standard output in
// `output` (the Linux tools only).
int RunProgramCapturing(const std::string& path, const std::vector<std::string>& args,
                        std::string& output);

// How a program run with a time limit ended.
struct BoundedRun {
  bool started = false;
  bool finished = false;  // false: still running at the limit, then killed
  int exitCode = -1;      // when it exited (Windows: the process's exit code)
  int signal = 0;         // Linux: the signal that ended it
};

// Runs a program and waits for it at most `timeout_ms` (a guard against a
// hang, not a measure of speed). What it writes to its standard output and
// error (a crash report, a debugger's trace) is dropped.
BoundedRun RunProgramWithin(const std::string& path, const std::vector<std::string>& args,
                            int timeout_ms);

}  // namespace testsupport
