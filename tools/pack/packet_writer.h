// Writes an install-resources packet into a copy of an installer executable:
// the packing step of each channel build. Shared by the zentrel-pack tool and
// the tests.
//
// Layout of the result: the image up to the end of its last section's data,
// the packet, optionally the marker record (marker text, NUL, packet offset),
// then zero bytes up to an 8-byte boundary, where a signing tool can append its
// certificate table. The packet offset goes into the COFF TimeDateStamp field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct PackResult {
  std::string error;  // empty on success
  uint32_t packet_offset = 0;
  uint32_t packet_size = 0;  // magic, count and entries
};

// Builds the packed copy of `exe` in `out`. Refused (with a readable error):
// a file that is not a PE image; a signed image (the signature would not cover
// the packet; pack first, then sign); data after the last section other than
// an earlier packet, which is replaced; sections that end inside the headers;
// results beyond 4 GiB; more than 65535 entries. The result is read back
// before it is returned.
PackResult PackImage(std::string_view exe, const std::vector<std::string_view>& entries,
                     bool with_marker, std::string& out);

}  // namespace app
