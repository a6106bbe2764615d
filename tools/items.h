// items.h - the item lists of the last list call (calendar, history, wanted,
// health, disk space) as tables fitted to the terminal, times in local
// time.
#pragma once

#include <stdio.h>

#include <string>

// The calendar sorted by date and grouped by day: the day on the first row
// of each. An episode's time is its local clock time; a movie's release
// date names a day, and the kind of release stands in its time's place.
void print_calendar(FILE *f, int width);
// The history records, oldest first as the service gives them.
void print_history(FILE *f, int width);
// One page of the wanted list.
void print_wanted(FILE *f, int width);
// The health checks: type, source, message and wiki link.
void print_health(FILE *f, int width);
// The disks with their free space as a bar.
void print_disk(FILE *f, int width);

// "2024-03-05 20:15" for a time of day (local), "2024-03-08 digital" for a
// release date, "-" for none: the item's date as the tables show it.
std::string item_when(int i);
