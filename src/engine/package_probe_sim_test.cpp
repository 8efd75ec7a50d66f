// The reachability probe on simulated networks.
#include <gtest/gtest.h>
#include <json/json.h>

#include "engine/package_loader.h"
#include "support/json.h"
#include "support/sim/machine_builder.h"

namespace engine {
namespace {

using testsupport::sim::MachineBuilder;
using testsupport::sim::TestMachine;

// The host names resolve through the simulated DNS table, and "REACH.example" is expected to match
// "reach.example". A host configured to answer 5 echoes yields only the 2 that ProbeHost sends. A
// name that is unknown, maps to "no address", is empty or is an incomplete dotted address yields
// -1.
TEST(ProbeHostSim, RepliesSilenceAndUnknownNames) {
  TestMachine machine(MachineBuilder().Set("network", testsupport::ParseJson(R"({
      "dns": {"reach.example": "203.0.113.7", "quiet.example": "203.0.113.8",
              "half.example": "203.0.113.9", "broken.example": "no address"},
      "icmp": {"203.0.113.7": 2, "203.0.113.9": 1, "198.51.100.1": 5}})")));
  const struct {
    const char16_t* host;
    int replies;
  } cases[] = {
      {u"reach.example", 2},
      {u"REACH.example", 2},
      {u"quiet.example", 0},
      {u"half.example", 1},
      {u"203.0.113.7", 2},
      {u"198.51.100.1", 2},  // never more than sent
      {u"unknown.example", -1},
      {u"broken.example", -1},
      {u"", -1},
      {u"203.0.113", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProbeHost(c.host), c.replies)
        << std::string(c.host, c.host + std::char_traits<char16_t>::length(c.host));
}

// With echo switched off, a host that resolves gives 0, while a name that does not resolve still
// gives -1, so resolution is checked before any echo is sent.
TEST(ProbeHostSim, WithoutEchoNothingAnswers) {
  TestMachine machine(MachineBuilder().Set("network", testsupport::ParseJson(R"({
      "dns": {"reach.example": "203.0.113.7"}, "icmp": {"203.0.113.7": 2},
      "icmp_available": false})")));
  EXPECT_EQ(ProbeHost(u"reach.example"), 0);
  EXPECT_EQ(ProbeHost(u"unknown.example"), -1);
}

}  // namespace
}  // namespace engine
