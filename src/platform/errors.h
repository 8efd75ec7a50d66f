// Win32 error numbers that the platform services return on both platforms, so
// callers can compare results without <windows.h>.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kErrorSuccess = 0;
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidHandle = 6;
inline constexpr int kErrorNotEnoughMemory = 8;
inline constexpr int kErrorInvalidData = 13;
inline constexpr int kErrorNotReady = 21;
inline constexpr int kErrorSharingViolation = 32;
inline constexpr int kErrorHandleEof = 38;
inline constexpr int kErrorFileExists = 80;
inline constexpr int kErrorInvalidParameter = 87;
inline constexpr int kErrorDiskFull = 112;
inline constexpr int kErrorInvalidName = 123;
inline constexpr int kErrorModNotFound = 126;
inline constexpr int kErrorDirNotEmpty = 145;
inline constexpr int kErrorAlreadyExists = 183;
inline constexpr int kErrorBadExeFormat = 193;  // no program or library for this process
inline constexpr int kErrorDirectory = 267;     // ERROR_DIRECTORY: the name is not a folder
inline constexpr int kErrorFileInvalid =
    1006;  // ERROR_FILE_INVALID: an empty file cannot be mapped
inline constexpr int kErrorFileTooLarge = 223;
inline constexpr int kErrorMoreData = 234;
inline constexpr int kErrorNoMoreItems = 259;
inline constexpr int kErrorResourceTypeNotFound = 1813;
inline constexpr int kErrorResourceDataNotFound = 1812;

}  // namespace platform
