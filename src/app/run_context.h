// The channel this copy was built for and the process-wide run context that
// the start-up sequence fills before any window or worker thread exists.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// The sales channel as five numbers, 0 when not given.
struct ChannelIdentity {
  int32_t companyId = 0;    // switch "cid", channel marker "_"
  int32_t trynoId = 0;      // switch "tid", marker "_f"
  int32_t kid = 0;          // switch "kid", marker "_k"
  int32_t scene = 0;        // switch "scene", marker "_ch"
  int32_t sysDoctorId = 0;  // switch "sysdoctorid", marker "_sd"

  friend bool operator==(const ChannelIdentity&, const ChannelIdentity&) = default;
};

// Written on the main thread during start-up and read-only afterwards, except
// the two flags that other threads raise once (hence atomic) and `scene`,
// which the two-stage window flow may still rewrite on the main thread.
struct RunContext {
  ChannelIdentity channel;
  // Window variant from installconfig.ini: 0 normal, 1 and 3 two-stage flow,
  // 2 download-style layout, 4 driver-product mode, 5 scene-5 layout.
  int source = 0;
  bool silent = false;
  // The machine's city is in the channel's area list.
  bool inRestrictedArea = false;
  // Raised by the install worker when the user accepts the recommendation.
  std::atomic<bool> recommendAccepted{false};
  // Raised by the window thread when the speed-download window opens.
  std::atomic<bool> speedWindowShown{false};
  std::u16string WorkingFolder;
  std::u16string recommendPopClickText;
  // Software-manager id of another program to install; empty for the product.
  std::u16string softId;
  bool softIdFromConfig = false;
  std::u16string clickId;
};

// The process-wide run context, created on first use.
RunContext& TheRunContext();

// Reads a channel string such as "_233_f716_k0001_ch0". Each field's number
// follows the first occurrence of its marker in the text. "_", "_f" and "_k"
// must be present; without one of them the parse fails and `identity` is left
// as it was. Otherwise all five fields are written, an absent "_sd" or "_ch"
// giving 0.
bool ParseChannelString(std::u16string_view text, ChannelIdentity& identity);

struct CommandLineResult {
  ChannelIdentity identity;
  // Company, tryno and kid all came from the switches, or the own file name
  // held a channel string.
  bool channelGiven = false;
  bool silent = false;
};

// Applies the switches cid, tid, kid, scene, sysdoctorid and silent. When the
// switches leave the channel incomplete, a channel string in the own file name
// (between the last '\' of `ownModulePath` and the first ".exe" after it)
// replaces all five fields. A part of that name after its first '_' that reads
// "silent" in any letter case also sets `silent`.
CommandLineResult ParseCommandLine(std::u16string_view commandLine,
                                   std::u16string_view ownModulePath);

// ParseCommandLine into `context`: stores the channel and raises `silent`.
// Returns whether the channel was given.
bool ApplyCommandLine(std::u16string_view commandLine, std::u16string_view ownModulePath,
                      RunContext& context);

// The software-manager id in the own file name: the digits between "_sm" and
// the next 'e' of the name without its extension ("x_sm70005922e.exe" gives
// "70005922"). Empty when there is no such id.
std::u16string SoftIdFromFileName(std::u16string_view ownModulePath);

}  // namespace app
