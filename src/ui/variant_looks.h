// The texts of the channel looks: the soft's title in the software-manager
// look, and the scene-5 lines made from the string table's templates.
#pragma once

#include <string>
#include <string_view>

#include "platform/window.h"

namespace ui {

// Centres the window on the work area at the given size.
void CentreOnWorkArea(platform::WindowHandle window, int width, int height);

// Downloads a picture of a server answer (the soft's logo) to the path, at
// most 10 seconds; true when it arrived and decodes. Anything else never
// takes the path's place.
bool FetchPicture(std::u16string_view url, std::u16string_view path);

// "版本号：<version>" and "文件大小：<size>" of the installer's own file.
void OwnVersionTexts(std::u16string& version, std::u16string& size);

// The soft's name with the look's suffix: short names (fewer than 11
// characters) get "纯净安全下载" or "纯净安全安装", longer ones nothing when
// only downloading, else "一键安装".
std::u16string SoftTitle(std::u16string_view name, bool downloadOnly);

// The template with its first "%s" replaced by `value` as it stands (the
// template is never read as a format: a "%n" or a second "%s" stays text).
std::u16string FillTemplate(std::u16string_view templ, std::u16string_view value);

// The text as rich-text markup content: & < > " ' written as entities, so a
// name from a server answer is shown, never read as markup.
std::u16string EscapeMarkup(std::u16string_view text);

}  // namespace ui
