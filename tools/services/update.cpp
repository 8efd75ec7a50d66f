// The installer's update description.
//
//   GET /defend/o1/jcqgx.ini                 <config root>/defend/o1/jcqgx.ini
//   GET /update/<variant>/defend/o1/jcqgx.ini <config root>/update/<variant>/jcqgx.ini
//
// from the first configuration root that holds it (each --config-root in
// turn, then --root), templated as the channel documents are: "${http}" and
// "${https}" become this server's base URLs, "${md5:<path>}" the MD5 of the
// file /files/<path> serves. The variant prefix lets an installer whose
// update base ends in "/update/<variant>" get another description (a member
// missing, a wrong MD5, ...). Served on every listener, so that tests can
// show that a description over plain HTTP or from the untrusted certificate
// is refused. A missing description gives 404; a ${md5:...} whose file is
// not served gives 500 naming it.
#include "routes.h"

namespace services {
namespace {

void Serve(const std::string& relative, httplib::Response& res) {
  std::string text;
  if (!ReadConfigDocument(relative, &text)) {
    res.status = 404;
    SetBody(res, "no update description " + relative + "\n", "text/plain");
    return;
  }
  SendTemplated(res, std::move(text), relative, "text/plain");
}

}  // namespace

void AddUpdateRoutes(httplib::Server& server, const Listener&) {
  server.Get("/defend/o1/jcqgx.ini", [](const httplib::Request&, httplib::Response& res) {
    Serve("/defend/o1/jcqgx.ini", res);
  });
  server.Get(R"(/update/([A-Za-z0-9_-]+)/defend/o1/jcqgx\.ini)",
             [](const httplib::Request& req, httplib::Response& res) {
               Serve("/update/" + req.matches[1].str() + "/jcqgx.ini", res);
             });
}

}  // namespace services
