// The whole way of the channel's resources: archives made by the 7z tool are
// packed into a real PE made by the mingw toolchain, found in it again, and
// unpacked from memory byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/packet.h"
#include "app/sevenzip_extract.h"
#include "base/text.h"
#include "pack/packet_writer.h"
#include "platform/file.h"
#include "support/scratch.h"

namespace app {
namespace {

namespace fs = std::filesystem;

fs::path HostPath(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PacketUnpack, ArchivesComeOutOfAPackedImageByteExact) {
  struct Case {
    const char* archive;
    const char* originals;  // fixture folder or file the archive was made of
  };
  const Case cases[] = {
      {"7z/shipped.7z", "7z/content/shipped"},  // 19 files, LZMA solid
      {"7z/solid.7z", "7z/content/solid"},      // two levels of folders, non-ASCII names
      {"7z/bcj2.7z", "pe/ver_plain32.exe"},     // BCJ2 over an executable
  };
  const std::string exe = ReadHost(HostPath(testsupport::FixturePath("pe/ver_plain32.exe")));
  for (const Case& c : cases) {
    for (bool marker : {false, true}) {
      SCOPED_TRACE(std::string(c.archive) + (marker ? " with marker" : ""));
      testsupport::Scratch scratch;
      const std::string archive = ReadHost(HostPath(testsupport::FixturePath(c.archive)));
      ASSERT_FALSE(archive.empty());
      std::string packed;
      ASSERT_EQ(PackImage(exe, {archive}, marker, packed).error, "");

      ImageView view;
      view.file = {reinterpret_cast<const uint8_t*>(packed.data()), packed.size()};
      ASSERT_TRUE(LocatePacket(view));
      const PacketEntry entry = GetPacketEntry(view, 0);
      ASSERT_NE(entry.data, nullptr);
      const std::u16string dest = scratch.Path(u"work") + u"\\";
      auto* extract = new C7zExtractImpl();
      EXPECT_EQ(extract->ExtractToDir(entry.data, entry.size, dest), 0);
      extract->Release();

      const fs::path originals = HostPath(testsupport::FixturePath(c.originals));
      size_t compared = 0;
      auto compare = [&](const fs::path& file, const fs::path& relative) {
        std::u16string windows = cf::text::FromUtf8(
            std::string(reinterpret_cast<const char*>(relative.generic_u8string().c_str())));
        for (auto& ch : windows)
          if (ch == u'/') ch = u'\\';
        std::string unpacked;
        ASSERT_EQ(platform::ReadWholeFile(dest + windows, unpacked), 0) << relative;
        EXPECT_EQ(unpacked, ReadHost(file)) << relative;
        ++compared;
      };
      if (fs::is_directory(originals)) {
        for (const auto& e : fs::recursive_directory_iterator(originals))
          if (e.is_regular_file()) compare(e.path(), fs::relative(e.path(), originals));
      } else {
        compare(originals, originals.filename());
      }
      if (std::string(c.archive) == "7z/shipped.7z") {
        EXPECT_EQ(compared, 19u);
      }
      EXPECT_GT(compared, 0u);
    }
  }
}

}  // namespace
}  // namespace app
