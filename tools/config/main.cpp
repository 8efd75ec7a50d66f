// zentrel-config: the channel configuration document for operators and tests.
//
//   zentrel-config sign <in.xml> <out.txt> --key <private.pem>
//   zentrel-config verify <in.txt> [--key <pem>]
//   zentrel-config decode <in.txt> <out.xml> [--key <pem>]
//   zentrel-config explain <in.xml|in.txt> --machine <dir> [--company N] [--tryno N]
//                  [--scene N] [--source N] [--ab N] [--city ID] [--key <pem>]
//
// verify and decode check with the installer's own decoder, against the key
// built into it unless --key names another (public or private PEM). A
// document with any bad block is refused as a whole. Exit code 0 on success,
// 1 for a refused document, 2 for usage or file errors. explain tells what
// a configuration does on a simulated machine (explain.h).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/config_document.h"
#include "explain.h"
#include "signer.h"

namespace {

int Usage() {
  std::cerr << "usage: zentrel-config sign <in.xml> <out.txt> --key <private.pem>\n"
               "       zentrel-config verify <in.txt> [--key <pem>]\n"
               "       zentrel-config decode <in.txt> <out.xml> [--key <pem>]\n"
               "       zentrel-config explain <in.xml|in.txt> --machine <dir> [--company N]\n"
               "                      [--tryno N] [--scene N] [--source N] [--ab N] [--city ID]\n"
               "                      [--key <pem>]\n";
  return 2;
}

bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

const char* Describe(engine::ConfigDocumentError error) {
  switch (error) {
    case engine::ConfigDocumentError::kNone:
      return "valid";
    case engine::ConfigDocumentError::kEmpty:
      return "empty document";
    case engine::ConfigDocumentError::kBase64:
      return "not Base64 (standard alphabet, length a multiple of 4)";
    case engine::ConfigDocumentError::kBlockSize:
      return "decoded length is not a multiple of the block length";
    case engine::ConfigDocumentError::kSignature:
      return "a block is not signed with the key (document refused)";
    case engine::ConfigDocumentError::kKey:
      return "unusable public key";
  }
  return "?";
}

// A whole decimal number, or nothing.
std::optional<int32_t> Number(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::stoi(text);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::string key_path;
  configtool::ExplainOptions explain;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--key") {
      if (++i == argc) return Usage();
      key_path = argv[i];
    } else if (a == "--machine" || a == "--city") {
      if (++i == argc) return Usage();
      (a == "--machine" ? explain.machinePath : explain.city.emplace()) = argv[i];
    } else if (a == "--company" || a == "--tryno" || a == "--scene" || a == "--source" ||
               a == "--ab") {
      if (++i == argc) return Usage();
      const std::optional<int32_t> n = Number(argv[i]);
      if (!n) return Usage();
      if (a == "--company") explain.companyId = n;
      if (a == "--tryno") explain.trynoId = n;
      if (a == "--scene") explain.scene = *n;
      if (a == "--source") explain.source = *n;
      if (a == "--ab") explain.abValue = *n;
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return Usage();
  const std::string& command = args[0];
  std::string error;

  if (command == "explain") {
    if (args.size() != 2 || explain.machinePath.empty()) return Usage();
    explain.configPath = args[1];
    explain.keyPath = key_path;
    return configtool::Explain(explain, std::cout, std::cerr);
  }

  if (command == "sign") {
    if (args.size() != 3 || key_path.empty()) return Usage();
    std::string xml;
    if (!ReadAll(args[1], xml)) {
      std::cerr << "zentrel-config: cannot read " << args[1] << "\n";
      return 2;
    }
    auto key = configtool::LoadPrivateKey(key_path, error);
    if (!key) {
      std::cerr << "zentrel-config: " << error << "\n";
      return 2;
    }
    auto signed_doc = configtool::SignDocument(xml, *key, error);
    if (!signed_doc) {
      std::cerr << "zentrel-config: signing failed: " << error << "\n";
      return 2;
    }
    if (!WriteAll(args[2], *signed_doc)) {
      std::cerr << "zentrel-config: cannot write " << args[2] << "\n";
      return 2;
    }
    return 0;
  }

  if (command != "verify" && command != "decode") return Usage();
  if (args.size() != (command == "verify" ? 2u : 3u)) return Usage();
  std::string body;
  if (!ReadAll(args[1], body)) {
    std::cerr << "zentrel-config: cannot read " << args[1] << "\n";
    return 2;
  }
  std::optional<configtool::PublicKey> other;
  engine::RsaPublicKey key = engine::ConfigPublicKey();
  if (!key_path.empty()) {
    other = configtool::LoadPublicKey(key_path, error);
    if (!other) {
      std::cerr << "zentrel-config: " << error << "\n";
      return 2;
    }
    key = {other->modulus, other->exponent};
  }
  const engine::ConfigDocument doc = engine::DecodeConfigDocument(body, key);
  if (doc.error != engine::ConfigDocumentError::kNone) {
    std::cerr << "zentrel-config: " << args[1] << ": " << Describe(doc.error) << "\n";
    return 1;
  }
  if (command == "verify") {
    std::cout << args[1] << ": valid, " << doc.text.size() << " bytes of XML\n";
    return 0;
  }
  if (!WriteAll(args[2], doc.text)) {
    std::cerr << "zentrel-config: cannot write " << args[2] << "\n";
    return 2;
  }
  return 0;
}
