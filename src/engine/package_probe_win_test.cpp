// The reachability probe against the loopback address.
#include <gtest/gtest.h>

#include "engine/package_loader.h"
#include "platform/network_probe.h"

namespace engine {
namespace {

TEST(ProbeHostWin, LoopbackAnswersBothEchoes) {
  platform::Ipv4Address address{};
  ASSERT_TRUE(platform::ResolveIPv4(u"127.0.0.1", address));
  EXPECT_EQ(platform::Ipv4Text(address), "127.0.0.1");
  EXPECT_FALSE(platform::ResolveIPv4(u"", address));
  // Under Wine echo needs raw or ping sockets of the host kernel.
  static constexpr char kPayload[] = "Data Buffer";
  if (platform::IcmpEcho(address, std::string_view(kPayload, sizeof kPayload), 1000) < 0)
    GTEST_SKIP() << "ICMP echo is not available here";
  EXPECT_EQ(ProbeHost(u"127.0.0.1"), 2);
}

}  // namespace
}  // namespace engine
