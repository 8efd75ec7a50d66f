// Short request-response exchanges over HTTP and HTTPS: configuration and
// lookup documents, telemetry records, software-manager and city queries.
// Every call is synchronous, makes its own libcurl handle and header list,
// passes its URL through the domain rewrite (RewriteUrl) and then converts it
// to the system code page. Each keeps at most its bound of an answer
// (net/limits.h); a longer one fails the request with libcurl's write error
// (CURLE_WRITE_ERROR, or 0 for the two status posts) and nothing of it is
// handed back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// Certificates are always checked. By default the system's trust store is
// used; tests name their own authority (a PEM file, host path on the sim,
// Windows path on Windows).
void SetTrustedAuthorityFile(std::u16string_view path);

// GET with "Content-Type: application/octet-stream", "User-Agent:
// Mozilla/4.0", "Accept: */*"; 10 s total and connect timeouts; follows
// redirects (at most kMaxRedirects, and from an https URL only to https);
// proxy applied. Returns the libcurl code, or the HTTP status when
// it is not 200. The body is handed back whenever the request completed.
int HttpGet(std::u16string_view url, std::string* body);

// POST of the bytes with "Content-Type: application/x-www-form-urlencoded";
// otherwise as HttpGet but without redirects. The body is handed back only
// when the status is 200 (or could not be read).
int HttpPostForm(std::u16string_view url, const void* bytes, size_t length, std::string* body);

// As HttpPostForm with the given content-type line (the form line when empty).
int HttpPostFormAs(std::u16string_view url, const void* bytes, size_t length, std::string* body,
                   std::string_view content_type_line);

// As HttpGet with "Content-Type: application/json".
int HttpGetJson(std::u16string_view url, std::string* body);

// How long one binary or header post may take: a server that accepts the
// connection and never answers holds the caller for `total_seconds` at most.
// Callers that try several servers in turn pass shorter bounds in tests.
struct PostTimeouts {
  long total_seconds = 60;
  long connect_seconds = 10;
};

// POST of the bytes with "Content-Type: application/octet-stream" and
// "User-Agent: Mozilla/4.0", direct (no proxy, not even the environment's). Returns the HTTP
// status, or 0 when the request did not complete; the body is appended to `out` as it arrives.
int HttpPostBinary(std::u16string_view url, const void* bytes, size_t length, std::string* out,
                   const PostTimeouts& timeouts = {});

// POST of an empty body with "User-Agent: Mozilla/4.0" and then the caller's
// header lines in order; results as HttpPostBinary.
int HttpPostHeaders(std::u16string_view url, const std::vector<std::string>& header_lines,
                    std::string* out, const PostTimeouts& timeouts = {});

}  // namespace net
