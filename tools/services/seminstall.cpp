// The configuration server's channel documents.
//
//   GET /seminstall/<company>/<name>.xml?time=<t>   (the query is ignored)
//
// answers the plain XML file seminstall/<company>/<name>.xml of the first
// configuration root that holds it (each --config-root in the order given,
// then --root), signed on the fly with --config-key: Base64 of 128-byte RSA
// blocks, as the installer decodes them. In the XML "${http}" and "${https}"
// become this server's own base URLs, so that package URLs can name /files on
// the same server, and "${md5:<path>}" the uppercase MD5 of the file that
// /files/<path> serves (from --root or a --files-root), so that a document
// need not carry the MD5 of a file made by the build. A missing document
// gives 404; a ${md5:...} whose file is not served gives 500 naming it.
//
// Broken answers for tests, by the path prefix /answer/<mode> (so that an
// installer whose configuration base ends in "/answer/<mode>" gets them):
//   empty        200 with an empty body
//   not-base64   the signed document with a character outside Base64
//   bad-length   the signed document less its last 4 characters: still
//                Base64, but the decoded length is not a multiple of 128
//   bad-block    one character of the first block changed
//   other-key    the document signed with --config-other-key
//   status-500   500 with a short text
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <mutex>

#include "routes.h"
#include "signer.h"

namespace services {
namespace {

struct SeminstallState {
  std::vector<std::string> roots;        // --config-root..., then --root
  std::vector<std::string> files_roots;  // what /files serves: --root, then --files-root...
  std::shared_ptr<configtool::SigningKey> key, other_key;
  std::string http_base, https_base;
  std::mutex sign_lock;
};

SeminstallState& State() {
  static SeminstallState state;
  return state;
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The uppercase hexadecimal MD5 of a file, or empty when it cannot be read.
std::string Md5HexUpper(const std::string& path) {
  std::string bytes;
  if (!ReadFile(path, &bytes)) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

// Replaces every "${md5:<path>}" by the MD5 of the file /files/<path>
// serves; false with `missing` set to the first path that names no file.
bool ReplaceMd5(std::string& text, const std::vector<std::string>& files_roots,
                std::string* missing) {
  static const std::string kOpen = "${md5:";
  for (size_t at = text.find(kOpen); at != std::string::npos; at = text.find(kOpen, at)) {
    const size_t close = text.find('}', at + kOpen.size());
    if (close == std::string::npos) {
      *missing = text.substr(at, 40);
      return false;
    }
    const std::string path = text.substr(at + kOpen.size(), close - at - kOpen.size());
    int status = 0;
    const std::string file = FindServedFile(files_roots, path, &status);
    const std::string md5 = file.empty() ? std::string() : Md5HexUpper(file);
    if (md5.empty()) {
      *missing = path;
      return false;
    }
    text.replace(at, close + 1 - at, md5);
    at += md5.size();
  }
  return true;
}

void Serve(const std::string& company, const std::string& name, const std::string& mode,
           httplib::Response& res) {
  SeminstallState& s = State();
  if (mode == "status-500") {
    res.status = 500;
    SetBody(res, "configuration server error\n", "text/plain");
    return;
  }
  if (mode == "empty") {
    SetBody(res, "", "text/plain");
    return;
  }
  const std::string relative = "/seminstall/" + company + "/" + name + ".xml";
  std::string xml;
  bool found = false;
  for (const std::string& root : s.roots)
    if (!root.empty() && ReadFile(root + relative, &xml)) {
      found = true;
      break;
    }
  if (!found) {
    res.status = 404;
    SetBody(res, "no configuration " + relative + "\n", "text/plain");
    return;
  }
  ReplaceAll(xml, "${http}", s.http_base);
  ReplaceAll(xml, "${https}", s.https_base);
  std::string missing;
  if (!ReplaceMd5(xml, s.files_roots, &missing)) {
    res.status = 500;
    SetBody(res, "no served file for ${md5:" + missing + "} in " + relative + "\n", "text/plain");
    return;
  }

  const configtool::SigningKey* key = mode == "other-key" ? s.other_key.get() : s.key.get();
  if (!key) {
    res.status = 500;
    SetBody(res, "no signing key\n", "text/plain");
    return;
  }
  std::string error;
  std::optional<std::string> signed_text;
  {
    std::lock_guard<std::mutex> guard(s.sign_lock);
    signed_text = configtool::SignDocument(xml, *key, error);
  }
  if (!signed_text) {
    res.status = 500;
    SetBody(res, "signing failed: " + error + "\n", "text/plain");
    return;
  }
  std::string body = std::move(*signed_text);
  if (mode == "not-base64" && !body.empty()) {
    body[body.size() / 2] = '*';
  } else if (mode == "bad-length" && body.size() >= 4) {
    body.resize(body.size() - 4);
  } else if (mode == "bad-block" && body.size() > 20) {
    body[20] = body[20] == 'A' ? 'B' : 'A';
  } else if (!mode.empty() && mode != "other-key") {
    res.status = 404;
    SetBody(res, "unknown answer mode " + mode + "\n", "text/plain");
    return;
  }
  SetBody(res, std::move(body), "text/plain");
}

}  // namespace

bool FillTemplate(std::string& text, std::string* missing) {
  const SeminstallState& s = State();
  ReplaceAll(text, "${http}", s.http_base);
  ReplaceAll(text, "${https}", s.https_base);
  return ReplaceMd5(text, s.files_roots, missing);
}

void SendTemplated(httplib::Response& res, std::string text, const std::string& relative,
                   const std::string& type) {
  std::string missing;
  if (!FillTemplate(text, &missing)) {
    res.status = 500;
    SetBody(res, "no served file for ${md5:" + missing + "} in " + relative + "\n", "text/plain");
    return;
  }
  SetBody(res, std::move(text), type);
}

bool ConfigureSeminstall(const std::vector<std::string>& config_roots, const std::string& root,
                         const std::vector<std::string>& files_roots, const std::string& key_path,
                         const std::string& other_key_path, std::string* error) {
  SeminstallState& s = State();
  s.roots = config_roots;
  s.roots.push_back(root);
  s.files_roots = {root};
  s.files_roots.insert(s.files_roots.end(), files_roots.begin(), files_roots.end());
  std::string why;
  s.key = configtool::LoadPrivateKey(key_path, why);
  if (!s.key) {
    *error = "config key: " + why;
    return false;
  }
  s.other_key = configtool::LoadPrivateKey(other_key_path, why);
  if (!s.other_key) {
    *error = "config other key: " + why;
    return false;
  }
  return true;
}

bool ReadConfigDocument(const std::string& relative, std::string* text) {
  for (const std::string& root : State().roots)
    if (!root.empty() && ReadFile(root + relative, text)) return true;
  return false;
}

void SetOwnBaseUrls(const std::string& http_base, const std::string& https_base) {
  State().http_base = http_base;
  State().https_base = https_base;
}

void AddSeminstallRoutes(httplib::Server& server, const Listener&) {
  constexpr const char* kDocument = R"(/seminstall/(-?[0-9]+)/(-?[0-9]+(?:_-?[0-9]+)?)\.xml)";
  server.Get(kDocument, [](const httplib::Request& req, httplib::Response& res) {
    Serve(req.matches[1].str(), req.matches[2].str(), "", res);
  });
  server.Get(std::string(R"(/answer/([a-z0-9-]+))") + kDocument,
             [](const httplib::Request& req, httplib::Response& res) {
               Serve(req.matches[2].str(), req.matches[3].str(), req.matches[1].str(), res);
             });
}

}  // namespace services
