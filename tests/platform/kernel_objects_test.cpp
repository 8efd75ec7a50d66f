// Named sections and events inside one process: several handles on one name
// behave as handles of different processes would. Cross-process cases are in
// kernel_objects_sim_test.cpp.
#include "platform/kernel_objects.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/text.h"
#include "platform/errors.h"
#include "platform/system_info.h"
#include "support/scratch.h"

namespace platform {
namespace {

// Names of this test process only, so parallel runs on one Windows do not meet.
std::u16string Name(std::u16string_view base) {
  return std::u16string(base) + u"-" + cf::text::FromAscii(std::to_string(CurrentProcessId()));
}

TEST(NamedSection, SharedWhileAnyHolderLives) {
  testsupport::Scratch scratch;
  const std::u16string name = Name(u"zentrel_{0A3C83FD-5D2B-4E55-9C55-2B4E6F9E0C11}");
  NamedSection first;
  ASSERT_EQ(first.Create(name, 4096), 0);
  EXPECT_FALSE(first.already_existed());
  ASSERT_NE(first.data(), nullptr);
  std::memcpy(first.data(), "marker", 7);

  NamedSection second;
  ASSERT_EQ(second.Create(name, 4096), 0);
  EXPECT_TRUE(second.already_existed());
  EXPECT_STREQ(static_cast<const char*>(second.data()), "marker");
  std::memcpy(second.data(), "MARK", 4);
  EXPECT_STREQ(static_cast<const char*>(first.data()), "MARKer");

  // The object lives on in the second holder.
  first.Release();
  EXPECT_EQ(first.data(), nullptr);
  NamedSection third;
  ASSERT_EQ(third.Create(name, 16), 0);
  EXPECT_TRUE(third.already_existed());
  third.Release();
  second.Release();

  // Gone with its last holder: a new one is new and zero-filled.
  NamedSection fresh;
  ASSERT_EQ(fresh.Create(name, 4096), 0);
  EXPECT_FALSE(fresh.already_existed());
  const char* bytes = static_cast<const char*>(fresh.data());
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[4095], 0);

  // Names differ by case, and "Global\" is a namespace of its own.
  NamedSection other;
  for (const std::u16string& different : {cf::text::ToLower(name), u"Global\\" + name}) {
    ASSERT_EQ(other.Create(different, 16), 0);
    EXPECT_FALSE(other.already_existed());
  }
}

TEST(NamedSection, RefusesWhatItCannotMap) {
  testsupport::Scratch scratch;
  const std::u16string name = Name(u"zentrel-small");
  NamedSection small;
  ASSERT_EQ(small.Create(name, 4096), 0);
  NamedSection larger;
  EXPECT_EQ(larger.Create(name, 1 << 20), kErrorAccessDenied);
  EXPECT_EQ(larger.data(), nullptr);
  EXPECT_FALSE(larger.already_existed());

  EXPECT_EQ(larger.Create(u"", 16), kErrorInvalidParameter);
  EXPECT_EQ(larger.Create(Name(u"zentrel-empty"), 0), kErrorInvalidParameter);

  // Sections and events share one namespace.
  NamedEvent event;
  EXPECT_EQ(event.Create(name, true, false), kErrorInvalidHandle);
  EXPECT_EQ(event.Open(name), kErrorInvalidHandle);
  EXPECT_FALSE(event.IsOpen());
}

TEST(NamedEvent, HandlesShareOneState) {
  testsupport::Scratch scratch;
  const std::u16string name = Name(u"Global\\BFD88F2D-0990-4de4-AD0F-764F5894389A");
  NamedEvent missing;
  EXPECT_EQ(missing.Open(name), kErrorFileNotFound);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.IsSignalled());
  EXPECT_FALSE(missing.Set());

  NamedEvent owner;
  ASSERT_EQ(owner.Create(name, /*manual_reset=*/true, /*initially_signalled=*/true, true), 0);
  EXPECT_FALSE(owner.already_existed());
  EXPECT_TRUE(owner.IsSignalled());
  EXPECT_TRUE(owner.IsSignalled());  // a manual-reset event stays signalled

  NamedEvent other;
  ASSERT_EQ(other.Open(name), 0);
  ASSERT_TRUE(other.Reset());
  EXPECT_FALSE(owner.IsSignalled());
  ASSERT_TRUE(other.Set());
  EXPECT_TRUE(owner.IsSignalled());

  // Creating an existing event joins it and keeps its state and kind.
  ASSERT_TRUE(owner.Reset());
  NamedEvent again;
  ASSERT_EQ(again.Create(name, false, true), 0);
  EXPECT_TRUE(again.already_existed());
  EXPECT_FALSE(again.IsSignalled());
  ASSERT_TRUE(again.Set());
  EXPECT_TRUE(other.IsSignalled());
  EXPECT_TRUE(other.IsSignalled());

  owner.Close();
  again.Close();
  other.Close();
  EXPECT_EQ(missing.Open(name), kErrorFileNotFound);
}

TEST(NamedEvent, AutoResetReleasesOneWaiter) {
  testsupport::Scratch scratch;
  const std::u16string name = Name(u"zentrel-auto");
  NamedEvent a;
  ASSERT_EQ(a.Create(name, /*manual_reset=*/false, /*initially_signalled=*/true), 0);
  NamedEvent b;
  ASSERT_EQ(b.Open(name), 0);
  EXPECT_TRUE(b.IsSignalled());
  EXPECT_FALSE(a.IsSignalled());
  EXPECT_FALSE(b.IsSignalled());
  ASSERT_TRUE(a.Set());
  EXPECT_TRUE(a.IsSignalled());
  EXPECT_FALSE(b.IsSignalled());
}

}  // namespace
}  // namespace platform
