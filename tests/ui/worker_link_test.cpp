// What the main window and its worker share, without a window.
#include <gtest/gtest.h>

#include <string>

#include "ui/main_window.h"

namespace ui {
namespace {

// The worker's closing fallback ("软件", whatever happened) does not replace
// the soft's name the window has not read yet.
TEST(WorkerLink, TheFirstNameDeliveredStays) {
  WorkerLink link;
  link.Ready(u"看图王");
  link.Ready(u"软件");
  EXPECT_EQ(link.WaitReady(), u"看图王");

  WorkerLink failed;  // a worker that ended before it was ready
  failed.Ready(u"软件");
  EXPECT_EQ(failed.WaitReady(), u"软件");
}

// A window that goes releases a worker waiting for the start, with "no".
TEST(WorkerLink, TheStartIsRefusedOnceTheWindowWent) {
  WorkerLink link;
  link.Stop();
  EXPECT_FALSE(link.WaitForStart());
  EXPECT_NE(link.cancelRequests(), 0);
}

}  // namespace
}  // namespace ui
