// zentrel-pack: writes the install-resources packet into a copy of the
// installer, and lists or verifies the packet of a packed installer.
//
//   zentrel-pack pack <in.exe> <out.exe> (<folder> | <archive.7z>) [--marker]
//   zentrel-pack list <exe>
//   zentrel-pack verify <exe>
//
// A folder is first put into an LZMA solid 7z archive by the 7z tool, under
// its own name (the installer expects "install_res").
//
// verify also unpacks the archive (with the 7z tool) and checks what the
// installer's window needs from it: the string, skin and style tables 6000,
// 6001 and 6002 are there and parse, and every image the skins name is found
// in the installer's own resources or in the packet. The installer would run
// with an empty pool for a missing table; a packet like that is not shipped.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/packet.h"
#include "base/pe_image.h"
#include "base/text.h"
#include "pack/packet_writer.h"
#include "uifw/pools.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zentrel-pack pack <in.exe> <out.exe> (<folder> | <archive.7z>) [--marker]\n"
               "       zentrel-pack list <exe>\n"
               "       zentrel-pack verify <exe>\n");
  return 2;
}

bool ReadFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// Runs the 7z tool with `args` in `folder` (its listing goes to /dev/null).
// True when it succeeded.
bool RunSevenZip(const fs::path& folder, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>("7z")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::execvp("7z", argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Archives the folder from its parent, so the archive holds it under its own
// name.
bool ArchiveFolder(const fs::path& folder, const fs::path& archive) {
  const fs::path full = fs::absolute(folder).lexically_normal();
  const fs::path parent =
      full.has_filename() ? full.parent_path() : full.parent_path().parent_path();
  const std::string name = (full.has_filename() ? full : full.parent_path()).filename().string();
  return RunSevenZip(parent,
                     {"a", "-bd", "-t7z", "-m0=lzma", "-ms=on", archive.string(), "--", name});
}

bool Is7z(std::string_view data) {
  return data.size() >= 6 && data.substr(0, 6) == std::string_view("7z\xBC\xAF\x27\x1C", 6);
}

int Pack(const fs::path& in, const fs::path& out, const fs::path& content, bool marker) {
  std::string exe, archive;
  if (!ReadFile(in, exe)) {
    std::fprintf(stderr, "cannot read %s\n", in.c_str());
    return 1;
  }
  if (fs::is_directory(content)) {
    const fs::path full = fs::absolute(content).lexically_normal();
    const std::string name = (full.has_filename() ? full : full.parent_path()).filename().string();
    if (name != "install_res")
      std::fprintf(stderr, "warning: the installer reads the folder install_res, not %s\n",
                   name.c_str());
    char temp[] = "/tmp/zentrel-pack-XXXXXX";
    if (!::mkdtemp(temp)) {
      std::perror("mkdtemp");
      return 1;
    }
    const fs::path made = fs::path(temp) / "install_res.7z";
    const bool ok = ArchiveFolder(content, made) && ReadFile(made, archive);
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    if (!ok) {
      std::fprintf(stderr, "the 7z tool could not archive %s\n", content.c_str());
      return 1;
    }
  } else if (!ReadFile(content, archive)) {
    std::fprintf(stderr, "cannot read %s\n", content.c_str());
    return 1;
  } else if (!Is7z(archive)) {
    std::fprintf(stderr, "%s is not a 7z archive\n", content.c_str());
    return 1;
  }

  std::string packed;
  const app::PackResult r = app::PackImage(exe, {archive}, marker, packed);
  if (!r.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), r.error.c_str());
    return 1;
  }
  if (!WriteFile(out, packed)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("packet at 0x%08X: 1 entry, %zu bytes of archive%s\n", r.packet_offset,
              archive.size(), marker ? ", with marker" : "");
  return 0;
}

// Checks the window resources of the unpacked install_res folder against the
// installer `exe`; prints each fault and returns how many there were.
int CheckUiTables(const std::string& exe, const fs::path& folder) {
  struct Table {
    int id;
    const char* what;
    bool (*load)(std::string_view, std::string*);
  };
  const Table tables[] = {
      {6000, "string", uifw::LoadStringDocument},
      {6001, "skin", uifw::LoadSkinDocument},
      {6002, "style", uifw::LoadStyleDocument},
  };
  int faults = 0;
  uifw::ClearSkinPool();
  for (const Table& t : tables) {
    const fs::path file = folder / (std::to_string(t.id) + ".xml");
    std::string xml;
    if (!fs::is_regular_file(file) || !ReadFile(file, xml)) {
      std::printf("  install_res lacks %d.xml (the %s table)\n", t.id, t.what);
      ++faults;
    } else if (!t.load(xml, nullptr)) {
      std::printf("  %d.xml (the %s table) does not parse\n", t.id, t.what);
      ++faults;
    }
  }
  cf::pe::Image image;
  const bool pe = image.Parse(cf::pe::AsBytes(exe)) == cf::pe::Error::kNone;
  for (const auto& [skin, source] : uifw::SkinImageSources()) {
    bool found = false;
    for (std::string_view type : source.types) {
      std::span<const uint8_t> bytes;
      const std::u16string type16 = cf::text::FromUtf8(type);
      found = (source.id <= 0xFFFF && pe &&
               image.FindResource(type16, static_cast<uint16_t>(source.id), std::nullopt, bytes) ==
                   cf::pe::Error::kNone) ||
              fs::is_regular_file(folder / (std::to_string(source.id) + "." + std::string(type)));
      if (found) break;
    }
    if (!found) {
      std::printf("  skin %s names image %u.%.*s, which neither the installer nor the packet has\n",
                  skin.c_str(), source.id, static_cast<int>(source.types.front().size()),
                  source.types.front().data());
      ++faults;
    }
  }
  uifw::ClearSkinPool();
  uifw::ClearStringPool();
  uifw::ClearStylePool();
  return faults;
}

// Unpacks entry 0 into a temporary folder and checks its install_res.
int CheckPacketContent(const std::string& exe, std::string_view archive) {
  char temp[] = "/tmp/zentrel-verify-XXXXXX";
  if (!::mkdtemp(temp)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir(temp);
  int faults = 0;
  if (!WriteFile(dir / "packet.7z", std::string(archive)) ||
      !RunSevenZip(dir, {"x", "-bd", "-y", "-oout", "--", "packet.7z"})) {
    std::printf("  the 7z tool could not unpack entry 0\n");
    faults = 1;
  } else if (!fs::is_directory(dir / "out" / "install_res")) {
    std::printf("  entry 0 holds no folder install_res\n");
    faults = 1;
  } else {
    faults = CheckUiTables(exe, dir / "out" / "install_res");
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return faults;
}

// Lists the entries; returns 0 when the packet is found and every entry is
// whole and matches its CRC, and entry 0 is a 7z archive. Verifying (quiet)
// also checks the archive's window resources.
int List(const fs::path& path, bool quiet) {
  std::string file;
  if (!ReadFile(path, file)) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  app::ImageView view{cf::pe::AsBytes(file)};
  if (!app::LocatePacket(view)) {
    std::fprintf(stderr, "%s: no packet\n", path.c_str());
    return 1;
  }
  const uint32_t offset = view.packet_pos - 4;
  cf::pe::Image image;
  const bool by_header = image.Parse(cf::pe::AsBytes(file)) == cf::pe::Error::kNone &&
                         image.time_date_stamp() == offset;
  const auto count = app::PacketEntryCount(view);
  if (!count) {
    std::fprintf(stderr, "%s: packet at 0x%08X is cut off\n", path.c_str(), offset);
    return 1;
  }
  if (!quiet)
    std::printf("packet at 0x%08X (found by %s), %u entries\n", offset,
                by_header ? "header offset" : "marker", *count);
  int result = *count > 0 ? 0 : 1;
  for (uint32_t i = 0; i < *count; ++i) {
    const app::PacketEntry e = app::GetPacketEntry(view, i);
    if (!e.data) {
      std::printf("  %u: damaged (outside the file or CRC mismatch)\n", i);
      result = 1;
      continue;
    }
    const std::string_view data(reinterpret_cast<const char*>(e.data), e.size);
    if (!quiet)
      std::printf("  %u: %u bytes, CRC-32 %08X%s\n", i, e.size, app::PacketCrc32({e.data, e.size}),
                  Is7z(data) ? ", 7z archive" : "");
    if (i == 0 && !Is7z(data)) {
      std::printf("  entry 0 is not a 7z archive\n");
      result = 1;
    } else if (i == 0 && quiet && CheckPacketContent(file, data) != 0) {
      result = 1;
    }
  }
  if (quiet) std::printf("%s: %s\n", path.c_str(), result == 0 ? "ok" : "refused");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args[0] == "pack" && (args.size() == 4 || (args.size() == 5 && args[4] == "--marker")))
    return Pack(args[1], args[2], args[3], args.size() == 5);
  if (args[0] == "list" && args.size() == 2) return List(args[1], false);
  if (args[0] == "verify" && args.size() == 2) return List(args[1], true);
  return Usage();
}
