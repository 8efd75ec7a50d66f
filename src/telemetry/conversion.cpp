/*
 * Finds the campaign click identifier for conversion reporting and reports the stages around the
 * search. GetClickIds takes the identifier from the executable's file name, or else from a JSON
 * document on the clipboard. It takes the visitor identifier from the clipboard only, and every
 * candidate must pass IsAcceptableClickId first. ConversionCheck sends stage 1, runs that search
 * through one function-static KOcpcImpl, then sends stage 2 or 3.
 */
#include "telemetry/conversion.h"

#include "common/vux_json.h"
#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "platform/system_info.h"
#include "telemetry/info_reports.h"

namespace cf::ocpc {

template <class Cnf>
bool KOcpcImpl<Cnf>::GetClickIds(std::u16string& clickId, std::u16string& vid) {
  clickId.clear();
  vid.clear();
  std::u16string fromName = telemetry::ClickIdFromFileName(platform::ExecutablePath());
  // The clipboard is read even when the name gave an identifier.
  std::u16string fromClipboard, clipboardVid;
  // True only when the clipboard text parsed as JSON; on false both outputs come back empty, so
  // the fallback below never picks up a partial value.
  const bool clipboardJson = telemetry::ClickIdsFromClipboard(
      config_.GetClipboardClickKey(), config_.GetClipboardVidKey(), fromClipboard, clipboardVid);
  // Whatever ends up here is appended to an elevated setup program's command
  // line: a value that is not a short plain token is dropped, not quoted.
  if (!telemetry::IsAcceptableClickId(fromName)) fromName.clear();
  if (!telemetry::IsAcceptableClickId(fromClipboard)) fromClipboard.clear();
  if (!telemetry::IsAcceptableClickId(clipboardVid)) clipboardVid.clear();
  // The file name wins: with "vorel_b7k2m9xd.exe" and clipboard {"cfBdVid":"abc","bdVid":"x"},
  // clickId is "7k2m9x" while vid is still "x".
  if (!fromName.empty())
    clickId = std::move(fromName);
  else if (clipboardJson)
    clickId = std::move(fromClipboard);
  vid = std::move(clipboardVid);
  return !clickId.empty();
}

template class KOcpcImpl<KVorelOcpcCnf>;

}  // namespace cf::ocpc

namespace telemetry {

bool IsAcceptableClickId(std::u16string_view id) {
  // Empty and over-long inputs fail before the scan, so a 500-character value is rejected without
  // looking at its characters.
  if (id.empty() || id.size() > kClickIdMaxLength) return false;
  for (char16_t c : id) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                       (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
    if (!plain) return false;
  }
  return true;
}

std::u16string ClickIdFromFileName(std::u16string_view executablePath) {
  const size_t slash = executablePath.find_last_of(u"\\/");
  std::u16string_view name =
      slash == std::u16string_view::npos ? executablePath : executablePath.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos) name = name.substr(0, dot);
  // Each "_b" is tried in turn, and after a failure the search resumes one past it, so
  // "a_bxxxxxxq_b123456D" skips the first hit and yields "123456".
  for (size_t h = name.find(u"_b"); h != std::u16string_view::npos; h = name.find(u"_b", h + 1)) {
    // Needs "_b", six characters and the marker: for "vorel_b7k2m9xd", h is 5, name[13] is 'd' and
    // substr(7, 6) is "7k2m9x".
    if (name.size() < h + 9) continue;
    if (name[h + 8] == u'd' || name[h + 8] == u'D') return std::u16string(name.substr(h + 2, 6));
  }
  return {};
}

bool ClickIdsFromClipboard(std::u16string_view clickKey, std::u16string_view vidKey,
                           std::u16string& clickId, std::u16string& vid) {
  clickId.clear();
  vid.clear();
  if (clickKey.empty() || vidKey.empty()) return false;
  // Whatever the user copied last: never written to the log.
  std::string text;
  if (!platform::ReadClipboardAnsiText(text) || text.empty()) return false;
  cf::VuxJson::Document document;
  if (!document.Parse(platform::FromAnsi(text))) return false;
  if (document.HasMember(clickKey)) clickId = document.Member(clickKey).GetString().value_or(u"");
  if (document.HasMember(vidKey)) vid = document.Member(vidKey).GetString().value_or(u"");
  return true;
}

void ConversionCheck(std::u16string& clickId) {
  Zentrel::OcpcInfoReport started;
  started.stage = 1;
  started.SendReport();

  // Static, so the settings object is built once per process however often the check runs.
  static cf::ocpc::KOcpcImpl<cf::ocpc::KVorelOcpcCnf> ocpc;
  std::u16string vid;
  const bool found = ocpc.GetClickIds(clickId, vid);

  Zentrel::OcpcInfoReport outcome;
  outcome.stage = found ? 2 : 3;
  outcome.SendReport();
}

}  // namespace telemetry
