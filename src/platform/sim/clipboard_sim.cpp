// The clipboard of the simulated machine: the description's "clipboard"
// member, {"text": "...", "locked": false}. The text is written in UTF-8 and
// handed out in the machine's code page, as CF_TEXT would be; "locked" stands
// for another program holding the clipboard open.
#include "base/text.h"
#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "platform/sim/hardware_description.h"

namespace platform {

bool ReadClipboardAnsiText(std::string& text, size_t max_bytes) {
  text.clear();
  const Json::Value clipboard = sim::DescriptionMember("clipboard");
  if (!clipboard.isObject()) return false;  // nothing was ever copied
  if (clipboard.get("locked", false).asBool()) return false;
  const Json::Value& value = clipboard["text"];
  if (!value.isString()) return false;
  text = ToAnsi(cf::text::FromUtf8(value.asString()));
  if (text.size() > max_bytes) text.resize(max_bytes);
  return true;
}

}  // namespace platform
