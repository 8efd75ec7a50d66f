// Drives: which letters exist, their type, free space and the bus of the disk
// behind them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DriveTypeOf results.
enum class DriveType : uint32_t {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6,
};

// STORAGE_BUS_TYPE values reported by the storage property query.
enum class BusType : uint32_t {
  Unknown = 0,
  Scsi = 1,
  Atapi = 2,
  Ata = 3,
  Ieee1394 = 4,
  Ssa = 5,
  Fibre = 6,
  Usb = 7,
  Raid = 8,
  iScsi = 9,
  Sas = 10,
  Sata = 11,
  Sd = 12,
  Mmc = 13,
  Virtual = 14,
  FileBackedVirtual = 15,
  Spaces = 16,
  Nvme = 17,
};

// Drive letters in use, in order ('C', 'D', ...), as GetLogicalDrives tells.
std::vector<char16_t> LogicalDrives();

// Type of the drive whose root is "X:\".
DriveType DriveTypeOf(char16_t letter);

struct FreeSpace {
  uint64_t free_for_caller = 0;  // what the calling user may still write
  uint64_t total = 0;
  uint64_t total_free = 0;
};
// GetDiskFreeSpaceEx for any path on the drive; false when it cannot be read.
bool DiskFreeSpace(std::u16string_view path, FreeSpace& out);

// Bus of the disk behind the drive; Unknown when the query fails.
BusType GetBusType(char16_t letter);

}  // namespace platform
