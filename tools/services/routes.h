// The local test server: one process that answers every network test from
// query parameters, so one instance serves a whole test run. Each group of
// endpoints registers its routes on a server from its own source file; a new
// group adds a function here and a line to the table in main.cpp.
#pragma once

#include <httplib.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace services {

// What a route group knows about the listener it is registered on.
struct Listener {
  std::string scheme;  // "http" or "https"
  std::string root;    // folder served under /files (empty: none)
  // Further folders served under /files (--files-root), looked in after root.
  std::vector<std::string> files_roots;
  // Bytes per second of every /files body whose query names no rate
  // (--files-rate; 0: as fast as possible). Channel configurations name
  // their packages without query options, so this is how a client that
  // follows them gets a slow download.
  uint64_t files_rate = 0;
};

void AddByteRoutes(httplib::Server& server, const Listener& listener);  // /files, /blob, /endless
void AddBasicRoutes(httplib::Server& server,
                    const Listener& listener);  // /status, /redirect, /echo
void AddCollectorRoutes(httplib::Server& server,
                        const Listener& listener);  // /c/, /answer/<mode>/c/ (collector.h)
void AddCityRoutes(httplib::Server& server,
                   const Listener& listener);  // /ip/cityid, /cityinfo (city.cpp)
void AddSeminstallRoutes(httplib::Server& server,
                         const Listener& listener);  // /seminstall/ (seminstall.cpp)

void AddStoreRoutes(httplib::Server& server,
                    const Listener& listener);  // /sem/, /advertappservice/, /store/, /softmgr_v2/
// The data folders of the store routes (each --store-root, then --root).
void ConfigureStore(const std::vector<std::string>& store_roots, const std::string& root);

// Puts the server's own base URLs in place of ${http} and ${https} and the
// MD5 of a served file in place of ${md5:<path>} (seminstall.cpp); false
// with `missing` naming the first path that is not served.
bool FillTemplate(std::string& text, std::string* missing);
// Answers with `text` (the data file `relative`) filled by FillTemplate, or
// 500 naming the first ${md5:...} path that is not served.
void SendTemplated(httplib::Response& res, std::string text, const std::string& relative,
                   const std::string& type);

void AddUpdateRoutes(httplib::Server& server,
                     const Listener& listener);  // /defend/o1/jcqgx.ini (update.cpp)

// The channel documents' roots (each --config-root, then the --root), the
// folders /files serves (--root, then each --files-root) for ${md5:...}, and
// the signing keys; false with `error` when a key cannot be read.
bool ConfigureSeminstall(const std::vector<std::string>& config_roots, const std::string& root,
                         const std::vector<std::string>& files_roots, const std::string& key_path,
                         const std::string& other_key_path, std::string* error);
// A document from the first configuration root that holds `relative`
// ("/update/ready/jcqgx.ini"). seminstall.cpp.
bool ReadConfigDocument(const std::string& relative, std::string* text);
// The server's own base URLs ("http://127.0.0.1:<port>"; empty without that
// listener), put into the documents it serves. Set once the ports are known.
void SetOwnBaseUrls(const std::string& http_base, const std::string& https_base);

// The host file behind a path under /files ("sample/setup.exe"): the first
// of `roots` that holds it as a regular file. Empty with *status 404 when
// none does, 403 when the path could leave its root (parent steps, absolute
// paths, backslashes, links leading out). bytes.cpp.
std::string FindServedFile(const std::vector<std::string>& roots, const std::string& path,
                           int* status);

// Helpers shared by the groups (util.cpp).

// A body sent with a known length and never compressed, whatever the client
// accepts: tests compare the bytes. An empty text gives Content-Length: 0.
void SetBody(httplib::Response& res, std::string text, const std::string& type);

// Parses a whole decimal text into a 64-bit number; false on anything else.
bool ParseU64(const std::string& text, uint64_t* value);

// The request's query parameters, from its target alone (the library mixes
// in the fields of a form-encoded POST body), percent-decoded, "+" as blank.
std::multimap<std::string, std::string> Query(const httplib::Request& req);
// The first value of a query parameter, or empty.
std::string QueryValue(const httplib::Request& req, const char* name);
bool HasQuery(const httplib::Request& req, const char* name);

// The request's query parameter as a number (fallback when absent; false
// when present and not a number).
bool QueryNumber(const httplib::Request& req, const char* name, uint64_t fallback, uint64_t* value);

std::string PercentEncode(const std::string& text);
std::string Hex(const std::string& bytes);

// The header pairs a client sent: the server's own annotations left out.
// They come in name order (case-insensitive), repeated names in the order
// received: the HTTP library keeps them in a sorted map.
std::vector<std::pair<std::string, std::string>> SentHeaders(const httplib::Request& req);

}  // namespace services
