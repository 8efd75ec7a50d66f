#include <gtest/gtest.h>

#include "support/scratch.h"
#include "telemetry/record_decoder.h"
#include "telemetry/zentrel_report.h"

namespace telemetry {
namespace {

// ANSI fields are in the sender's code page (936 on the sample machine) and
// come out as UTF-8; the reader may name another code page.
TEST(RecordDecoder, AnsiTextsInTheChosenCodePage) {
  testsupport::Scratch scratch;
  Zentrel::ZentrelReport report;
  const std::string bytes = *report.StageRecord(1, 0, 0, 0, u"安装失败")->Serialize();
  // 4 characters, 2 bytes each in GBK.
  EXPECT_NE(bytes.find(std::string("\x08\x00", 2)), std::string::npos);

  const DecodedRecord gbk = DecodeRecord(bytes);
  ASSERT_TRUE(gbk.ok) << gbk.error;
  EXPECT_EQ(gbk.Field(kTableStage, "text")->text, "安装失败");
  EXPECT_NE(RecordToJson(gbk).find("\"text\":\"安装失败\""), std::string::npos);

  DecodeOptions utf8;
  utf8.ansiCodePage = 65001;
  const DecodedRecord as_utf8 = DecodeRecord(bytes, utf8);
  ASSERT_TRUE(as_utf8.ok);
  EXPECT_NE(as_utf8.Field(kTableStage, "text")->text, "安装失败");
}

}  // namespace
}  // namespace telemetry
