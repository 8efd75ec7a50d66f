// Records sent to the local collector: accepted when the answer says so, and
// refused for every broken answer the collector can be told to give.
#include <gtest/gtest.h>

#include <string>

#include "net/http_request.h"
#include "support/scratch.h"
#include "support/services.h"
#include "telemetry/info_reports.h"
#include "telemetry/install_report.h"
#include "telemetry/zentrel_report.h"

namespace telemetry {
namespace {

class CollectorBaseFor {
 public:
  explicit CollectorBaseFor(const std::u16string& base) { SetCollectorBase(base); }
  ~CollectorBaseFor() { SetCollectorBase(u""); }
};

TEST(Collector, SendIsAcceptedOnlyOnASoundAnswer) {
  REQUIRE_LOCAL_SERVICES();
  testsupport::Scratch scratch;
  const struct {
    const char* prefix;  // the collector base after the server address
    int expected;
  } cases[] = {
      {"", kSendOk},
      {"/answer/ok", kSendOk},
      {"/answer/bad-frame", kSendFailed},
      {"/answer/result0", kSendFailed},
      {"/answer/empty", kSendFailed},
      {"/status/404?x=", kSendFailed},  // no collector there
  };
  for (const auto& c : cases) {
    CollectorBaseFor base(testsupport::Services().http_url16(c.prefix));
    Zentrel::ZentrelReport report;
    report.identity.companyId = u"233";
    EXPECT_EQ(report.ReportPair(1, 0), c.expected) << c.prefix;
  }

  // The answer text is kept.
  CollectorBaseFor base(testsupport::Services().http_url16(""));
  auto record = Zentrel::ZentrelReport().PairRecord(1, 0);
  ASSERT_EQ(record->Send(), kSendOk);
  EXPECT_EQ(record->answer(), u"[common]\r\nresult=1\r\n");
}

// The answer bytes for each mode chosen by the query.
TEST(Collector, AnswerModesByQuery) {
  REQUIRE_LOCAL_SERVICES();
  testsupport::Scratch scratch;
  const std::string record = *Zentrel::ZentrelReport().PairRecord(1, 0)->Serialize();
  std::string bad_frame = FrameAnswer("[common]\r\nresult=1\r\n");
  bad_frame[0] = static_cast<char>(bad_frame[0] + 1);
  const struct {
    const char* query;
    std::string answer;
  } cases[] = {
      {"", FrameAnswer("[common]\r\nresult=1\r\n")},
      {"?answer=ok", FrameAnswer("[common]\r\nresult=1\r\n")},
      {"?answer=result0", FrameAnswer("[common]\r\nresult=0\r\n")},
      {"?answer=bad-frame", bad_frame},
      {"?answer=empty", ""},
  };
  for (const auto& c : cases) {
    std::string body = "unchanged";
    ASSERT_EQ(net::HttpPostForm(testsupport::Services().http_url16(std::string("/c/") + c.query),
                                record.data(), record.size(), &body),
              0)
        << c.query;
    EXPECT_EQ(body, c.answer) << c.query;
  }
  std::string body;
  EXPECT_EQ(net::HttpPostForm(testsupport::Services().http_url16("/c/?answer=nonsense"),
                              record.data(), record.size(), &body),
            400);
}

// A record the collector cannot read to its end is answered with result 0.
TEST(Collector, RefusesRecordsThatDoNotDecode) {
  REQUIRE_LOCAL_SERVICES();
  testsupport::Scratch scratch;
  CollectorBaseFor base(testsupport::Services().http_url16(""));
  auto block = std::make_unique<KDirectTelvo::KInstallSerialize>();
  block->set_tableId(1);  // no such table
  block->WriteDword(5);
  block->Finish();
  KDirectTelvo::KInstallReport unknown;
  unknown.AddBlock(std::move(block));
  EXPECT_EQ(unknown.Send(), kSendFailed);
  EXPECT_EQ(unknown.answer(), u"[common]\r\nresult=0\r\n");
}

}  // namespace
}  // namespace telemetry
