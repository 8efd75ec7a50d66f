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

}  // namespace testsupport
