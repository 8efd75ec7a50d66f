/*
 * Joins the four octets as unpadded decimal numbers with a dot between each pair.
 */
#include "platform/network_probe.h"

namespace platform {

std::string Ipv4Text(const Ipv4Address& address) {
  std::string text;
  for (size_t i = 0; i < address.size(); ++i) {
    if (i) text.push_back('.');
    text += std::to_string(address[i]);
  }
  return text;
}

}  // namespace platform
