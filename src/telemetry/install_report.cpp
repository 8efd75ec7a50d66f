/*
 * Serialises install telemetry into the collector's binary format and checks the collector's
 * framed answers. A KInstallSerialize block gathers little-endian fields and masked,
 * length-prefixed strings, and Finish puts its table id and bitmap in front. KPublicBlock is the
 * common block built from the machine and channel identifiers. KInstallReport joins the blocks
 * under a header holding the total length, version, block count and CRC-32. A shared lock guards a
 * test clock override, and the collector address lives in one static service object.
 */
#include "telemetry/install_report.h"

#include <ctime>

#include "app/crc32.h"
#include "base/text.h"
#include "common/ini_wrapper.h"
#include "common/service_base.h"
#include "platform/codepage.h"
#include "platform/threads.h"

namespace {

// Little-endian: v = 0x1234 with bytes 2 appends 0x34 then 0x12, and bytes above the requested
// count are dropped.
void Append(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

namespace telemetry {
namespace {

platform::Mutex& StateLock() {
  static platform::Mutex lock;
  return lock;
}

std::function<int64_t()>& ClockOverride() {
  static std::function<int64_t()> clock;
  return clock;
}

cf::ServiceBase& Collector() {
  static cf::ServiceBase base(kDefaultCollectorBase);
  return base;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  // Only upper-case hexadecimal digits count; a lower-case 'a' returns -1 and fails the whole
  // identifier.
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

uint16_t ReadWord(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

uint32_t ReadDword(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(ReadWord(bytes, at)) |
         (static_cast<uint32_t>(ReadWord(bytes, at + 2)) << 16);
}

}  // namespace

std::array<uint8_t, 16> ParseIdex(std::u16string_view idex) {
  std::array<uint8_t, 16> bytes{};
  // A wrong length or any bad digit returns the default array, never a partly filled one; valid
  // digits "0A" become byte 0x0A.
  if (idex.size() != 32) return bytes;
  std::array<uint8_t, 16> parsed{};
  for (size_t i = 0; i < 16; ++i) {
    const int high = HexValue(idex[2 * i]);
    const int low = HexValue(idex[2 * i + 1]);
    if (high < 0 || low < 0) return bytes;
    parsed[i] = static_cast<uint8_t>((high << 4) | low);
  }
  return parsed;
}

uint32_t Crc32(std::string_view bytes) { return app::Crc32(bytes); }

void SetClockForTesting(std::function<int64_t()> clock) {
  std::lock_guard<platform::Mutex> guard(StateLock());
  ClockOverride() = std::move(clock);
}

int64_t ReportTimeNow() {
  {
    std::lock_guard<platform::Mutex> guard(StateLock());
    // The override runs while StateLock is held; without one, the wall clock in seconds is used.
    if (ClockOverride()) return ClockOverride()();
  }
  return static_cast<int64_t>(std::time(nullptr));
}

void SetCollectorBase(std::u16string_view base) { Collector().Set(base); }

std::u16string CollectorBase() { return Collector().Get(); }

std::u16string CollectorUrl() { return CollectorBase() + u"/c/"; }

bool CheckAnswer(std::string_view answer, std::u16string* text) {
  if (text) text->clear();
  // The header is a length word equal to the whole answer, version byte 2, then the body's CRC-32
  // at offset 3; an answer with no body is refused.
  if (answer.size() <= kAnswerHeaderSize) return false;
  if (ReadWord(answer, 0) != answer.size()) return false;
  if (static_cast<uint8_t>(answer[2]) != 2) return false;
  const std::string_view body = answer.substr(kAnswerHeaderSize);
  if (ReadDword(answer, 3) != Crc32(body)) return false;

  std::u16string converted = platform::FromAnsi(body);
  cf::ini::KIniWrapper ini;
  // Success needs [common] result to read as decimal 1; text still receives the converted body
  // when result is not 1.
  ini.ParseText(converted);  // the pairs before a line it rejects still count
  if (text) *text = std::move(converted);
  const std::u16string result = ini.GetValue(u"common", u"result");
  return !result.empty() && cf::text::ReadDecimal(result) == 1;
}

std::string FrameAnswer(std::string_view text) {
  std::string out;
  // Mirrors CheckAnswer's header; the length word holds the total modulo 65,536.
  Append(out, (kAnswerHeaderSize + text.size()) & 0xFFFF, 2);
  out.push_back(2);
  Append(out, Crc32(text), 4);
  out.append(text);
  return out;
}

}  // namespace telemetry

namespace KDirectTelvo {

void KInstallSerialize::WriteByte(uint32_t v) { Append(field_bytes_, v, 1); }
void KInstallSerialize::WriteWord(uint32_t v) { Append(field_bytes_, v, 2); }
void KInstallSerialize::WriteDword(uint32_t v) { Append(field_bytes_, v, 4); }
void KInstallSerialize::WriteQword(uint64_t v) { Append(field_bytes_, v, 8); }

void KInstallSerialize::WriteGuid(const std::array<uint8_t, 16>& bytes) {
  WriteWord(16);
  // Written as a length word of 16 followed by the raw bytes in array order.
  field_bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void KInstallSerialize::WriteAnsiString(std::u16string_view text) {
  // An empty text skips the code-page conversion and writes only a zero length word.
  WriteStringBytes(text.empty() ? std::string() : platform::ToAnsi(text));
}

void KInstallSerialize::WriteUtf8String(std::u16string_view text) {
  WriteStringBytes(cf::text::ToUtf8(text));
}

void KInstallSerialize::WriteStringBytes(std::string_view bytes) {
  // A text beyond 65,535 bytes cannot be told by its length word; its record
  // is then too long to serialise and is refused there, so the wrapped length
  // never leaves the machine.
  WriteWord(static_cast<uint32_t>(bytes.size()));
  // Every text byte is XOR-ed with kStringMask; the length word is not.
  for (char c : bytes)
    field_bytes_.push_back(static_cast<char>(static_cast<uint8_t>(c) ^ telemetry::kStringMask));
}

void KInstallSerialize::Finish() {
  // Rebuilt from scratch each time, so Finish can be called again after more writes.
  output_.clear();
  Append(output_, table_id_, 2);
  // Bits are packed lowest first into ceil(n/8) bytes: 4 bits take one byte, 9 take two, and none
  // take no bytes.
  const size_t bit_bytes = (bits_.size() + 7) / 8;
  const size_t start = output_.size();
  output_.resize(start + bit_bytes, '\0');
  for (size_t i = 0; i < bits_.size(); ++i)
    if (bits_[i])
      output_[start + i / 8] =
          static_cast<char>(static_cast<uint8_t>(output_[start + i / 8]) | (1u << (i % 8)));
  output_ += field_bytes_;
}

void KPublicBlock::BuildPublicBlock(std::u16string_view idex, std::u16string_view companyId,
                                    std::u16string_view trynoId, std::u16string_view kid) {
  // The write order is the wire layout; the channel and kid texts go through ReadDecimal, and the
  // time keeps only its low 32 bits.
  WriteGuid(telemetry::ParseIdex(idex));
  WriteDword(static_cast<uint32_t>(cf::text::ReadDecimal(companyId)));
  WriteDword(0);
  WriteDword(static_cast<uint32_t>(cf::text::ReadDecimal(trynoId)));
  WriteDword(static_cast<uint32_t>(cf::text::ReadDecimal(kid)));
  WriteByte(7);
  WriteWord(0);
  WriteDword(0);
  WriteDword(static_cast<uint32_t>(telemetry::ReportTimeNow() & 0xFFFFFFFF));
  WriteDword(0);
  WriteStringBytes(telemetry::kProductKey);
  Finish();
}

void KInstallReport::AddBlock(std::unique_ptr<KInstallSerialize> block) {
  if (!block) {
    // A null block marks the report so that Serialize refuses it, rather than sending a record
    // with a block missing.
    missing_block_ = true;
    return;
  }
  blocks_.push_back(std::move(block));
}

std::optional<std::string> KInstallReport::Serialize() const {
  // The block count must fit its 16-bit word.
  if (missing_block_ || blocks_.size() > 0xFFFF) return std::nullopt;
  std::string body;
  for (const auto& block : blocks_) body += block->output();
  const size_t total = telemetry::kRecordHeaderSize + body.size();
  // total includes the header; a record at or beyond kRecordSizeLimit yields nullopt.
  if (total >= telemetry::kRecordSizeLimit) return std::nullopt;

  std::string record;
  record.reserve(total);
  Append(record, total, 2);
  record.push_back(static_cast<char>(telemetry::kRecordVersionMajor));
  record.push_back(static_cast<char>(telemetry::kRecordVersionMinor));
  Append(record, blocks_.size(), 2);
  // The CRC covers only the joined blocks, not the header.
  Append(record, telemetry::Crc32(body), 4);
  record += body;
  return record;
}

}  // namespace KDirectTelvo
