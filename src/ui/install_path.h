// The install folder the user may choose on the main window's first page:
// the default folder, the folder a browse gives, and the check that says
// why a folder is refused.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// CheckInstallPath results, in the order the tests run.
inline constexpr int kPathAccepted = 0;
inline constexpr int kPathUnusable = 1;  // shorter than 3, or a read-only folder
inline constexpr int kPathNoFixedDrive = 2;
inline constexpr int kPathBadCharacter = 3;  // one of / : * ? " < > | after the drive
inline constexpr int kPathNoSpace = 4;       // under 1,024 MB free for the user
inline constexpr int kPathTooLong = 5;       // over 150 characters

inline constexpr size_t kInstallPathMax = 150;

int CheckInstallPath(std::u16string_view path);
// The text shown for a refusal (1-5), followed on screen by "“恢复默认”".
std::u16string_view InstallPathErrorText(int code);
// The program-files folder (or "c:\program files") + "\halvane\halvane antivirus\".
std::u16string DefaultInstallPath();
// A browsed folder with a backslash (when missing) and "halvane antivirus\".
std::u16string InstallPathFromBrowsed(std::u16string_view folder);
// The folder browser as the page shows it ("选择安装路径"); the install
// folder inside the chosen one, or empty when the user cancels.
std::u16string BrowseInstallPath(uintptr_t owner);

}  // namespace ui
