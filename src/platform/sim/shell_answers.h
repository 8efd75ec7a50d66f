// What the simulated user answers in the shell's dialogs, queued by tests.
#pragma once

#include <optional>
#include <string>

namespace platform::sim {

// The next folder browser gives this folder (nothing: the user cancels).
void AnswerFolderPicker(std::optional<std::u16string> folder);

}  // namespace platform::sim
