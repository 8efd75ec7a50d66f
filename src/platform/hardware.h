// Hardware the machine identifiers read: the processor's CPUID answer, who
// the disks say they are, WMI objects, and the permanent address of network
// adapters. The platform only asks; turning the answers into identifier texts
// is portable code (telemetry/machine_ids).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};
// CPUID with the leaf in EAX; false when the processor does not answer.
bool Cpuid(uint32_t leaf, CpuidRegisters& out);

// The four ways of asking disks for their identity, in the order the
// identifiers try them.
enum class DiskQuery {
  // "\\.\PhysicalDrive0..15" opened for reading and writing: SMART version,
  // then SMART receive-drive-data with IDENTIFY (IDENTIFY PACKET for ATAPI).
  SmartReadWrite,
  // "\\.\Scsi0..15:" controllers: miniport pass-through ("SCSIDISK") with
  // IDENTIFY for the two drives of each controller.
  ScsiMiniport,
  // "\\.\PhysicalDrive0..15" opened with no access rights: the storage
  // device property query.
  StorageProperty,
  // As SmartReadWrite, opened with full sharing.
  SmartShared,
};

// One drive's answer.
struct DiskAnswer {
  // SMART and miniport queries: the 512 bytes of IDENTIFY data as the drive
  // sent them (256 little-endian words).
  std::vector<uint8_t> identify;
  // Storage property query: the product identification and the serial
  // number as the descriptor holds them (bytes, without the terminating zero).
  std::string product;
  std::string serial;
};

// The answers of the drives a query reaches, in the order it walks them
// (drive 0 to 15; controller 0 to 15 with drives 0 and 1 each). Drives that
// cannot be opened or do not answer are left out.
std::vector<DiskAnswer> QueryDisks(DiskQuery query);

// WmiSelect failures.
inline constexpr int kWmiComUnavailable = -2;   // COM cannot start or no locator
inline constexpr int kWmiConnectFailed = 255;   // "ROOT\CIMV2" cannot be reached
inline constexpr int kWmiSecurityFailed = 254;  // the proxy blanket cannot be set
inline constexpr int kWmiQueryFailed = 253;     // the query is refused

// Runs a WQL query in "ROOT\CIMV2" (COM started for the calling thread and
// stopped again around it). For each object whose `property` is a text, the
// text goes to `keep`, which may rewrite it and says whether to retain it;
// retained texts are appended to `out` until max_count are retained. Returns
// the number retained or one of the failures above.
int WmiSelect(std::u16string_view wql, std::u16string_view property, int max_count,
              const std::function<bool(std::u16string&)>& keep, std::vector<std::u16string>& out);

// The permanent station address (NDIS OID_802_3_PERMANENT_ADDRESS) of the
// network adapter behind a device interface path ("\\.\PCI#...#{guid}");
// empty when the device cannot be opened or does not answer.
std::vector<uint8_t> PermanentAddress(std::u16string_view device_path);

// The hardware addresses of the machine's network adapters (GetAdaptersInfo),
// each as long as the adapter reports it; empty when none can be listed.
std::vector<std::vector<uint8_t>> AdapterAddresses();

// IMAGE_FILE_MACHINE_* numbers.
inline constexpr uint16_t kMachineI386 = 332;
inline constexpr uint16_t kMachineIa64 = 512;
inline constexpr uint16_t kMachineAmd64 = 34404;
inline constexpr uint16_t kMachineArm64 = 43620;

// IsWow64Process2 of the own process, looked up at run time: the native
// machine of Windows. False when the function is missing or fails.
bool NativeMachine(uint16_t& native_machine);

}  // namespace platform
