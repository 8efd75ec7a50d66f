// The UI fuzz targets run on the small fuzz machine, which has no executable
// and so no built-in pictures: ids 3 and 100 are given pixels so that image
// skins draw.
#pragma once

#include <cstdint>
#include <memory>

#include "fuzz_machine.h"
#include "platform/image.h"
#include "uifw/pools.h"

namespace fuzzsupport {

inline void UseFuzzMachineWithPictures() {
  UseFuzzMachine();
  for (uint32_t id : {3u, 100u}) {
    auto image = std::make_shared<platform::Pixmap>();
    image->width = 40;
    image->height = 12;
    image->pixels.assign(40 * 12, 0x80204060u);
    uifw::SetImageForTest(id, "png", image);
  }
}

}  // namespace fuzzsupport
