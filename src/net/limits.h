// How much of a server's answer the network layer keeps in memory, and how
// far it follows redirects. The server decides how much it sends, and the
// collector, the city service, the configuration documents and the soft
// detail travel as plain HTTP, so anyone on the path can answer without end.
// An answer that goes beyond its bound fails its request (libcurl's write
// error) instead of filling the 32-bit process's address space.
#pragma once

#include <cstddef>

namespace net {

inline constexpr size_t kKiB = 1024;
inline constexpr size_t kMiB = 1024 * kKiB;

// Documents fetched with HttpGet: the channel configuration (Base64 of
// 128-byte blocks, tens of kilobytes), the remote configuration text and the
// soft detail. Ample room for growth, still small beside 2 GiB.
inline constexpr size_t kMaxDocumentBytes = 4 * kMiB;
// Answers to HttpGetJson and to the form posts: store and software-manager
// JSON answers and the collector's answer (which its own framing limits to
// less than 64 KiB).
inline constexpr size_t kMaxJsonAnswerBytes = 1 * kMiB;
// Answers to the binary and header posts (the city lookup: a short text).
inline constexpr size_t kMaxPostAnswerBytes = 1 * kMiB;
// The header lines of one exchange, redirects included, and so the header
// text of the length query. Real answers carry well under 4 KiB; libcurl
// itself takes single lines of up to 100 KiB, this bounds their number.
inline constexpr size_t kMaxHeaderBytes = 64 * kKiB;

// Redirects followed by one request (the streamed transfer and the two GET
// helpers); one more ends it with CURLE_TOO_MANY_REDIRECTS.
inline constexpr long kMaxRedirects = 10;

}  // namespace net
