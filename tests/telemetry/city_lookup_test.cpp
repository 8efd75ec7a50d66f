// The city lookups against the local city services: what the services
// receive (header lines, packets with the machine's identifier), every broken
// answer they can be told to give, the order of the three city-info
// endpoints, and a stalled endpoint that only delays the next one.
#include "telemetry/city_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "common/registry_path.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "support/services.h"
#include "support/wire_recorder.h"

namespace telemetry {
namespace {

using testsupport::Services;

// The city key's own CLSID key: removed with everything under it.
constexpr char16_t kCityClsid[] = u"CLSID\\{8AB9CCC4-75EC-438b-B6C0-D8D78882A12D}";

class CityServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LOCAL_SERVICES();
    platform::DeleteRegTree(platform::RegRoot::ClassesRoot, kCityClsid);
  }
  void TearDown() override {
    platform::DeleteRegTree(platform::RegRoot::ClassesRoot, kCityClsid);
    SetCityIdBase(u"");
    SetCityInfoEndpoints(u"");
    SetCityTimeoutsForTesting({});
  }

  // "127.0.0.1:<port>" + prefix: a city-info endpoint on the local services.
  static std::u16string Endpoint(const std::string& prefix) {
    std::u16string url = Services().http_url16(prefix);
    return url.substr(url.find(u"//") + 2);
  }
  static void UseEndpoints(const std::vector<std::string>& prefixes) {
    std::u16string list;
    for (const auto& p : prefixes) list += (list.empty() ? u"" : u",") + Endpoint(p);
    SetCityInfoEndpoints(list);
  }
  static void StoreCityIdex(std::u16string_view idex) {
    platform::RegKey key;
    ASSERT_EQ(key.Create(*cf::ParseRegistryRoot(kCityIdexPath), cf::RegistrySubPath(kCityIdexPath)),
              0);
    ASSERT_EQ(key.SetValue(u"idex", platform::RegValue::Sz(idex)), 0);
  }
  // The log entries after the first `from` ones (this test's requests).
  static std::vector<Json::Value> RequestsSince(size_t from) {
    std::vector<Json::Value> log = Services().RequestLog();
    return std::vector<Json::Value>(log.begin() + std::min(from, log.size()), log.end());
  }

  testsupport::Scratch scratch_;
};

std::u16string CityText(const std::string& id) {
  return cf::text::FromUtf8("{\"cityid\":\"" + id + "\",\"name\":\"\xE5\x9F\x8E\xE5\xB8\x82\"}");
}

TEST_F(CityServicesTest, CityIdSendsItsHeaderLinesInOrderAndReadsData) {
  testsupport::WireRecorder recorder(Services().http_url(""));
  ASSERT_TRUE(recorder.ok()) << recorder.problem();
  SetCityIdBase(recorder.url16("/city/440300"));
  const size_t before = Services().RequestLog().size();
  EXPECT_EQ(LookupCityId(), std::optional<std::u16string>(u"440300"));

  const auto heads = recorder.Heads();
  ASSERT_EQ(heads.size(), 1u);
  std::vector<std::string> head;
  for (const auto& line : heads[0])
    if (line.rfind("Content-Length:", 0) != 0) head.push_back(line);
  const std::vector<std::string> expected = {"POST /city/440300/ip/cityid HTTP/1.1",
                                             "Host: " + recorder.host(),
                                             "Accept: */*",
                                             "User-Agent: Mozilla/4.0",
                                             "Content-Type: text/plain",
                                             "from: vorel",
                                             "version: 1",
                                             "lnt: 0",
                                             "lat: 0",
                                             "uniqid:"};
  EXPECT_EQ(head, expected);
  const auto requests = RequestsSince(before);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["check"].asString(), "ok");
  EXPECT_EQ(requests[0]["body_length"].asInt(), 0);
}

TEST_F(CityServicesTest, CityIdFailuresGiveNothing) {
  for (const char* base : {"/answer/empty", "/answer/not-json", "/status/404?x=", ""}) {
    SetCityIdBase(*base ? Services().http_url16(base) : u"http://127.0.0.1:1");
    EXPECT_EQ(LookupCityId(), std::nullopt) << base;
  }
}

TEST_F(CityServicesTest, CityInfoSendsTheStoredIdentifierAndReadsTheCity) {
  StoreCityIdex(u"0123456789ABCDEF0123456789ABCDEF");
  UseEndpoints({"/city/310000"});
  const size_t before = Services().RequestLog().size();
  std::u16string city;
  ASSERT_TRUE(LookupCityInfo(&city));
  EXPECT_EQ(city, CityText("310000"));
  const auto requests = RequestsSince(before);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"].asString(), "/city/310000/cityinfo");
  EXPECT_EQ(requests[0]["body_length"].asInt(), 28);
  EXPECT_EQ(requests[0]["check"].asString(), "ok idex=0123456789ABCDEF");
}

TEST_F(CityServicesTest, WithoutAStoredIdentifierAFreshOneIsSentAndNothingStored) {
  EXPECT_EQ(LoadCityIdex().size(), 32u);
  UseEndpoints({"/city/310000"});
  const size_t before = Services().RequestLog().size();
  std::u16string city;
  ASSERT_TRUE(LookupCityInfo(&city));
  const auto requests = RequestsSince(before);
  ASSERT_EQ(requests.size(), 1u);
  const std::string check = requests[0]["check"].asString();
  ASSERT_EQ(check.rfind("ok idex=", 0), 0u) << check;
  EXPECT_EQ(check.size(), 8u + 16u) << check;

  platform::RegKey key;
  EXPECT_NE(key.Open(*cf::ParseRegistryRoot(kCityIdexPath), cf::RegistrySubPath(kCityIdexPath)), 0);
}

// Each broken answer of the first endpoint; the second would answer soundly.
// Only an empty answer lets the lookup go on to it.
TEST_F(CityServicesTest, CityInfoFaultModes) {
  const struct {
    const char* mode;
    bool ok;
  } cases[] = {
      {"ok", true}, {"empty", true}, {"short6", false}, {"bad-crc", false}, {"error", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    UseEndpoints({std::string("/city/100001/answer/") + c.mode, "/city/200002"});
    const size_t before = Services().RequestLog().size();
    std::u16string city;
    EXPECT_EQ(LookupCityInfo(&city), c.ok);
    if (c.ok) EXPECT_EQ(city, CityText(std::string(c.mode) == "ok" ? "100001" : "200002"));
    const auto requests = RequestsSince(before);
    ASSERT_EQ(requests.size(), std::string(c.mode) == "empty" ? 2u : 1u);
    for (const auto& r : requests) EXPECT_EQ(r["check"].asString().rfind("ok idex=", 0), 0u);
  }
}

TEST_F(CityServicesTest, CityInfoAsksTheEndpointsInOrderUntilOneAnswers) {
  const struct {
    std::vector<std::string> endpoints;
    bool ok;
    const char* city;
    std::vector<std::string> asked;
  } cases[] = {
      {{"/city/1/answer/empty", "/city/2/answer/empty", "/city/3"},
       true,
       "3",
       {"/city/1/answer/empty/cityinfo", "/city/2/answer/empty/cityinfo", "/city/3/cityinfo"}},
      {{"/city/1/answer/empty", "/city/2", "/city/3"},
       true,
       "2",
       {"/city/1/answer/empty/cityinfo", "/city/2/cityinfo"}},
      {{"/city/1/answer/empty", "/city/2/answer/empty", "/city/3/answer/empty"},
       false,
       "",
       {"/city/1/answer/empty/cityinfo", "/city/2/answer/empty/cityinfo",
        "/city/3/answer/empty/cityinfo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked.back());
    UseEndpoints(c.endpoints);
    const size_t before = Services().RequestLog().size();
    std::u16string city;
    EXPECT_EQ(LookupCityInfo(&city), c.ok);
    if (c.ok) EXPECT_EQ(city, CityText(c.city));
    std::vector<std::string> asked;
    for (const auto& r : RequestsSince(before)) asked.push_back(r["path"].asString());
    EXPECT_EQ(asked, c.asked);
  }
}

TEST_F(CityServicesTest, CityInfoGoesOnPastAnUnreachableEndpoint) {
  SetCityInfoEndpoints(u"127.0.0.1:1," + Endpoint("/city/420100"));
  std::u16string city;
  ASSERT_TRUE(LookupCityInfo(&city));
  EXPECT_EQ(city, CityText("420100"));
}

// The stalled endpoint holds the lookup for one request's bound (here
// shortened to 2 s), then the next endpoint answers.
TEST_F(CityServicesTest, AStalledEndpointCostsOneBoundThenTheNextAnswers) {
  SetCityTimeoutsForTesting({2, 2});
  UseEndpoints({"/city/500001/answer/stall/stall-ms/6000", "/city/500002"});
  const size_t before = Services().RequestLog().size();
  std::u16string city;
  ASSERT_TRUE(LookupCityInfo(&city));
  EXPECT_EQ(city, CityText("500002"));
  // The stalled request is logged only when its pause ends; the next one
  // was answered.
  const auto requests = RequestsSince(before);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back()["path"].asString(), "/city/500002/cityinfo");
}

}  // namespace
}  // namespace telemetry
