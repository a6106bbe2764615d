// mask.h - keeps API keys and passkeys off the screen. Every text the
// command-line host prints goes through here first.
#pragma once

#include <stdio.h>

#include <string>
#include <string_view>

// Registers a key never to be printed. It is found in any writing of its
// bytes: as given, percent-encoded once or twice (hex digits in any case,
// mixed with plain bytes), '+' for a space, JSON-escaped. The empty key is
// ignored.
void mask_add_key(const std::string &key);
// Forgets every registered key.
void mask_clear_keys();

// When on, links (http://, https://, magnet:) are printed whole, keys and
// passkeys in them included; off by default.
void mask_set_whole_links(bool on);
bool mask_whole_links();

// Text output (tables, steps, diagnostics): s with every registered key
// replaced by "***" where it stands as a token (an edge of the key that is a
// letter or digit must not touch another one, so a key "K" leaves "1 KiB"
// alone) and, unless whole_links is set, the values of the apikey,
// jackett_apikey and passkey parameters of links too (also inside links
// percent-encoded once or twice, as magnet trackers carry them). A
// registered key is tried before the parameter rule, so a key holding a
// delimiter is masked whole.
std::string mask_text(std::string_view s, bool whole_links);
// The same with the current setting: for tables.
std::string mask_shown(std::string_view s);
// Always fully masked: for diagnostics on stderr.
std::string mask_diag(std::string_view s);

// A JSON document: the same rules, the token rule included, inside string
// values only, and never through half an escape or a UTF-8 sequence, so the
// output stays JSON whatever the key and a text masked here reads as it does
// in a table; member names, numbers and literals are copied as they are. A text
// that is not JSON is masked as text.
std::string mask_json(std::string_view doc, bool whole_links);
// mask_json(doc, current setting) written to f, without a second copy of a
// large document.
void mask_write_json(FILE *f, std::string_view doc);
