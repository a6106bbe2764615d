// cells.h - how wide text is on a terminal, in cells: East Asian wide and
// fullwidth characters take two, combining marks and zero-width characters
// none, everything else one. Tables and the live status line are measured
// and cut with these, so they line up and fit the terminal.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

// Cells of one code point: 0, 1 or 2.
int cell_width(char32_t cp);

// Cells of a UTF-8 text. A byte that starts no valid sequence counts as one
// cell, as a terminal shows it as a replacement character.
size_t text_cells(std::string_view s);

// The longest start of s, in whole characters, that takes at most n cells;
// zero-width characters right after the last one kept stay with it.
std::string_view cells_prefix(std::string_view s, size_t n);

// s when it takes at most n cells, else its start cut to n - 1 cells with an
// ellipsis ("…") after it; "" when n is 0.
std::string fit_cells(std::string_view s, size_t n);

// Columns of the terminal: COLUMNS when it holds a positive number, else the
// size of the terminal on fd, else 80.
int terminal_columns(int fd);
