// mask.h - keeps API keys and passkeys off the screen. Every text the
// command-line host prints goes through here first.
#pragma once

#include <stdio.h>

#include <string>
#include <string_view>

// Registers a key never to be printed: as given, percent-encoded (upper and
// lower case hex) and JSON-escaped. The empty key is ignored.
void mask_add_key(const std::string &key);
// Forgets every registered key.
void mask_clear_keys();

// When on, links (http://, https://, magnet:) are printed whole, keys and
// passkeys in them included; off by default.
void mask_set_whole_links(bool on);
bool mask_whole_links();

// s with every registered key replaced by "***" and, unless whole_links is
// set, the values of the apikey, jackett_apikey and passkey parameters of
// links too (also inside percent-encoded links, as magnet trackers carry
// them).
std::string mask_text(std::string_view s, bool whole_links);
// The same with the current setting: for tables and --json output.
std::string mask_shown(std::string_view s);
// Always fully masked: for diagnostics on stderr.
std::string mask_diag(std::string_view s);
// mask_shown(s) written to f, without a second copy of a large document.
void mask_write(FILE *f, std::string_view s);
