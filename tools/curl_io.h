// curl_io.h - the command-line host's HTTP transport on libcurl.
#pragma once

#include <string>

#include "kestrune-io.h"

struct curl_io_opts {
  bool verbose = false;  // one masked request line and one status line each
  std::string cacert;    // CA bundle for HTTPS; empty: the system's
};

// Sets up libcurl and fills io with the transport. false (and err set) when
// libcurl cannot be initialised.
bool curl_io_open(kestrune_io *io, const curl_io_opts &opts, std::string *err);
void curl_io_close(kestrune_io *io);

// Text of the transport's last failure ("" when the last request reached the
// service), with every API key masked. The library never reads it.
std::string curl_io_last_error(const kestrune_io *io);

// url with the value of each apikey parameter replaced by "***".
std::string mask_apikey(const std::string &url);
