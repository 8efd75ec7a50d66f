// zentrel-depcheck: links and exercises every third-party library of the
// Windows build, so a broken dependency build shows up as one failing program
// rather than as odd behaviour of the installer. Exits 0 only if every check
// passed.
#include <curl/curl.h>
#include <json/json.h>
#include <tinyxml2.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/sevenzip_extract.h"

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

// A solid 7z archive with two members, compressed with LZMA2 behind the BCJ2
// x86 filter (BCJ2's side streams in LZMA), headers compressed too. Made with
//   printf 'hello from a 7z archive\n' > hello.txt
//   python3 -c "open('code.bin','wb').write(bytes.fromhex(
//     '5589e5e81000000090e9f0ffffffc3') * 4)"
//   7z a -t7z -mf=BCJ2 -m0=LZMA2 -mx=9 -mtm=off -mtc=off -mta=off
//     t.7z hello.txt code.bin
// code.bin is x86-like code (call/jmp rel32) so BCJ2 has real work to undo.
const unsigned char kArchive[] = {
    0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c, 0x00, 0x04, 0xeb, 0x47, 0x83, 0x11, 0xd1, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xef, 0x84, 0x98, 0x0b,
    0xe0, 0x00, 0x3b, 0x00, 0x30, 0x5d, 0x00, 0x2a, 0xa2, 0x58, 0xae, 0x84, 0x86, 0xb5, 0x5e, 0xc4,
    0x11, 0x8f, 0x6e, 0xa9, 0x8a, 0x2c, 0xd4, 0xf5, 0xbf, 0x74, 0xf4, 0xa5, 0x01, 0xc4, 0x4e, 0x7e,
    0x1a, 0xdc, 0xeb, 0x63, 0x69, 0x0d, 0x60, 0xd4, 0x2c, 0xae, 0x2c, 0xee, 0xa3, 0xb4, 0xf8, 0x44,
    0x61, 0x68, 0xbc, 0xae, 0x8a, 0x00, 0x00, 0x00, 0x00, 0xbc, 0xb0, 0x4f, 0xa4, 0x00, 0x00, 0x00,
    0x68, 0x04, 0x80, 0xf3, 0xd2, 0x19, 0x3d, 0x10, 0x50, 0x00, 0x00, 0x00, 0x68, 0x01, 0xc0, 0xfe,
    0xbb, 0x3b, 0x11, 0xae, 0xc6, 0x0b, 0x00, 0x00, 0x81, 0x33, 0x07, 0xae, 0x6d, 0xc1, 0xda, 0x23,
    0x43, 0x95, 0x29, 0xc0, 0x5b, 0x7b, 0xfe, 0x02, 0x7a, 0x77, 0xec, 0x06, 0x23, 0x86, 0xcb, 0x85,
    0x83, 0x71, 0xc8, 0xf9, 0x09, 0x63, 0xf0, 0x6d, 0x81, 0x6a, 0x2d, 0x53, 0x74, 0xa4, 0x86, 0xaa,
    0x2f, 0x65, 0xd8, 0x6a, 0x7a, 0x78, 0x19, 0x3d, 0x84, 0xb9, 0xce, 0x80, 0x7a, 0x91, 0x2f, 0x87,
    0x3e, 0x56, 0xaf, 0x98, 0xff, 0xa9, 0x9b, 0x7e, 0x6c, 0x3e, 0x95, 0xf4, 0x7f, 0x95, 0x7a, 0xaa,
    0x33, 0x4d, 0x5b, 0x73, 0x56, 0xb4, 0xe0, 0x25, 0x37, 0x8d, 0xfe, 0x49, 0x19, 0x70, 0xaf, 0x8c,
    0xdf, 0x0a, 0x31, 0xa3, 0x23, 0xff, 0x4c, 0x00, 0x41, 0xfc, 0xee, 0x22, 0xb4, 0xd8, 0x5a, 0x55,
    0xa8, 0xfb, 0x35, 0x55, 0x16, 0xd2, 0x27, 0x1a, 0xb4, 0x30, 0xc0, 0xad, 0x80, 0x58, 0xcb, 0x3b,
    0xe0, 0x17, 0x06, 0x56, 0x01, 0x09, 0x7b, 0x00, 0x07, 0x0b, 0x01, 0x00, 0x01, 0x23, 0x03, 0x01,
    0x01, 0x05, 0x5d, 0x00, 0x10, 0x00, 0x00, 0x0c, 0x80, 0x96, 0x0a, 0x01, 0xb5, 0x5f, 0xf7, 0x89,
    0x00, 0x00,
};

const char kHello[] = "hello from a 7z archive\n";
const unsigned long kCodeCrc = 0xa67106cdUL;  // zlib crc32 of code.bin
const size_t kCodeSize = 60;

void check_curl() {
  check(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK, "curl_global_init");
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  std::printf("curl: %s\n", curl_version());
  std::printf("curl ssl backend: %s\n", v->ssl_version ? v->ssl_version : "(none)");
  check(v->ssl_version && std::strstr(v->ssl_version, "Schannel"), "curl uses Schannel");
  check((v->features & CURL_VERSION_SSL) != 0, "curl has TLS");
  // Built for what the installer asks of it (script/build-win-deps).
  check((v->features &
         (CURL_VERSION_LIBZ | CURL_VERSION_NTLM | CURL_VERSION_HSTS | CURL_VERSION_ALTSVC)) == 0,
        "curl is built without content decoding, NTLM, HSTS and alt-svc");
  bool https = false;
  for (const char* const* p = v->protocols; *p; ++p) https = https || std::strcmp(*p, "https") == 0;
  check(https, "curl speaks https");
  const curl_ssl_backend** backends = nullptr;
  curl_global_sslset(CURLSSLBACKEND_NONE, nullptr, &backends);
  int count = 0;
  for (const curl_ssl_backend** b = backends; b && *b; ++b) ++count;
  check(count == 1 && backends[0]->id == CURLSSLBACKEND_SCHANNEL,
        "Schannel is the only TLS backend");
  CURL* easy = curl_easy_init();
  check(easy != nullptr, "curl_easy_init");
  if (easy) curl_easy_cleanup(easy);
  curl_global_cleanup();
}

void check_zlib() {
  std::printf("zlib: %s\n", zlibVersion());
  const char digits[] = "123456789";
  unsigned long crc = crc32(0L, reinterpret_cast<const Bytef*>(digits), 9);
  check(crc == 0xcbf43926UL, "zlib crc32 of 123456789 is cbf43926");
}

void check_jsoncpp() {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string text = R"({"name": "zentrel", "sizes": [1, 22, 333], "nested": {"ok": true}})";
  Json::Value root;
  std::string errors;
  bool parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  check(parsed && root["name"].asString() == "zentrel" && root["sizes"].size() == 3 &&
            root["sizes"][2].asInt() == 333 && root["nested"]["ok"].asBool(),
        "jsoncpp parses a document");
  Json::Value bad;
  const char broken[] = "{\"a\": [1, 2";
  check(!reader->parse(broken, broken + sizeof broken - 1, &bad, &errors),
        "jsoncpp rejects truncated input");
}

void check_tinyxml2() {
  tinyxml2::XMLDocument doc;
  const char xml[] =
      "<feed version=\"3\"><item id=\"a\">first</item><item id=\"b\">second</item></feed>";
  check(doc.Parse(xml) == tinyxml2::XML_SUCCESS, "tinyxml2 parses a document");
  const tinyxml2::XMLElement* feed = doc.FirstChildElement("feed");
  const tinyxml2::XMLElement* second = feed ? feed->FirstChildElement("item") : nullptr;
  if (second) second = second->NextSiblingElement("item");
  check(feed && feed->IntAttribute("version") == 3 && second && second->Attribute("id", "b") &&
            std::strcmp(second->GetText(), "second") == 0,
        "tinyxml2 finds elements, attributes and text");
  tinyxml2::XMLDocument bad;
  check(bad.Parse("<feed><item></feed>") != tinyxml2::XML_SUCCESS,
        "tinyxml2 rejects mismatched tags");
}

// 7-Zip's decoder, through the installer's own extraction object.
void check_sevenzip() {
  auto* x = new app::C7zExtractImpl;
  const int32_t r = x->ExtractToMemory(kArchive, sizeof kArchive);
  check(r == 0, "the 7z decoder opens the 7z archive in memory");
  bool saw_hello = false, saw_code = false;
  for (const auto& [folder, files] : x->memory_tree()) {
    for (const auto& file : files) {
      std::string content;
      for (const auto& chunk : file->chunks) content += chunk;
      if (file->path == u"hello.txt") {
        std::printf("  member hello.txt: %s", content.c_str());
        saw_hello = content == kHello;
      } else if (file->path == u"code.bin") {
        const unsigned long crc = crc32(0L, reinterpret_cast<const Bytef*>(content.data()),
                                        static_cast<uInt>(content.size()));
        std::printf("  member code.bin: %zu bytes, crc32 %08lx\n", content.size(), crc);
        saw_code = content.size() == kCodeSize && crc == kCodeCrc;
      } else {
        std::printf("  unexpected member\n");
      }
    }
  }
  x->Release();
  check(saw_hello, "7z member hello.txt (LZMA2 + BCJ2) has the expected text");
  check(saw_code, "7z member code.bin (x86 calls through BCJ2) has the expected bytes");

  // A copy with a damaged (CRC-protected) header must fail cleanly rather
  // than yield data.
  std::vector<unsigned char> damaged(kArchive, kArchive + sizeof kArchive);
  damaged[damaged.size() - 4] ^= 0xff;
  auto* y = new app::C7zExtractImpl;
  const bool failed =
      y->ExtractToMemory(damaged.data(), static_cast<uint32_t>(damaged.size())) != 0 ||
      y->memory_tree().empty();
  y->Release();
  check(failed, "the 7z decoder reports a damaged 7z archive");
}

}  // namespace

int main() {
  check_curl();
  check_zlib();
  check_jsoncpp();
  check_tinyxml2();
  check_sevenzip();
  std::printf("%s\n", failures == 0 ? "all dependency checks passed" : "dependency checks FAILED");
  return failures == 0 ? 0 : 1;
}
