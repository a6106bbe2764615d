// curl_io.h - the command-line host's HTTP transport on libcurl.
#pragma once

#include <stddef.h>

#include <string>

#include "kestrune-io.h"

// Largest answer taken, counted after decoding: twice the largest real
// answers (a Jackett answer at the library's 200,000-row cap is about
// 240 MB), so a compressed or endless body cannot take the machine's memory.
constexpr size_t k_answer_limit_default = size_t(512) << 20;

struct curl_io_opts {
  // Per request: its method and masked URL, the names of its headers (values
  // as ***), and one status line.
  bool verbose = false;
  std::string cacert;  // CA bundle for HTTPS; empty: the system's
  size_t max_answer = k_answer_limit_default;  // bytes, decoded
  // One live line on stderr (a terminal) while a request is in flight:
  // service, the step's test-log text, bytes received, elapsed time; cleared
  // when the request returns.
  bool status_line = false;
};

// The live line's text: "Jackett: Searching by title:x... - 12.0 KiB, 3.4 s".
std::string status_text(const std::string &url, size_t bytes, long long ms);

// "512 MiB", "64 KiB", "1000 bytes".
std::string size_text(size_t bytes);

// The transport as both records, over one libcurl handle: io2 for the
// library's calls (methods, request and answer headers), io for the
// provider handler, which takes that form.
struct curl_io {
  kestrune_io io = {};
  kestrune_io2 io2 = {};
};

// Sets up libcurl and fills io with the transport. false (and err set) when
// libcurl cannot be initialised.
bool curl_io_open(curl_io *io, const curl_io_opts &opts, std::string *err);
void curl_io_close(curl_io *io);

// Text of the transport's last failure ("" when the last request reached the
// service), with every API key and header value masked. The library never
// reads it.
std::string curl_io_last_error(const curl_io *io);
