/*
 * Treats as full only a drive letter with colon and backslash, or more than two characters
 * starting with two backslashes.
 */
#include "platform/library.h"

namespace platform {

bool IsFullLibraryPath(std::u16string_view path) {
  if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\') {
    char16_t d = path[0];
    return (d >= u'A' && d <= u'Z') || (d >= u'a' && d <= u'z');
  }
  return path.size() > 2 && path[0] == u'\\' && path[1] == u'\\';
}

}  // namespace platform
