// cmd_items.cpp - the item lists: what comes (calendar), what happened
// (history), what is missing (wanted), health checks and disk space.
#include <limits.h>
#include <stdio.h>
#include <time.h>

#include "commands.h"
#include "exit_codes.h"
#include "items.h"
#include "mask.h"
#include "output.h"
#include "report.h"
#include "when.h"

namespace {

// "1 entry", "3 entries"; "1 disk", "2 disks".
std::string count(int n, const char *one, const char *many) {
  // Only 1 takes the singular, so 0 gives "0 entries".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The outcome of a list call: steps, warnings and error, then with --json
// the item document (the result document, whose rc is the outcome, when the
// call failed), else the headline and the table.
int show(run &r, int rc, const std::string &headline,
         void (*table)(FILE *, int)) {
  // Steps, warnings and the error go out first for both kinds of output. The JSON branch then
  // prints exactly one document and never reaches the headline or the table.
  report(r, rc);
  if (r.json) {
    mask_write_json(stdout,
                    rc == VUND_OK ? vund_items_json() : vund_result_json());
    fputc('\n', stdout);
    return rc;
  }
  // A failed call ends here. The caller has already built a headline from the item count, but that
  // headline is dropped, so no table appears under an error.
  if (rc != VUND_OK) return rc;
  printf("%s\n", screen(headline).c_str());
  table(stdout, r.width);
  return rc;
}

// The service of a list command that takes options only.
int list_svc(const run &r, unsigned cap, int *svc) {
  // Argument helpers return -1 when all is fine and an exit code from 0 up when the command must
  // stop. That is why the callers test e >= 0.
  const int e = svc_arg(r.o, 1, cap, svc);
  if (e >= 0) return e;
  // The command word and the service are the two positional words allowed; a third is refused.
  if (r.o.pos.size() > 2)
    return usage_error(r.o.pos[0] + " takes options only");
  return -1;
}

// --since: a duration back from now, or a date.
int since_opt(const run &r, long long *since) {
  // There is no default start for a history, so a missing --since is a usage error.
  if (!has_opt(r.o, "since"))
    return usage_error("history needs --since DATE or --since DURATION");
  const std::string s = opt(r.o, "since");
  long long back = 0;
  // The duration is tried before the date. It counts back from now in seconds: with now at
  // 1000000, "3d" is 259200 and gives 740800. A duration reaching back past the epoch gives 0, not
  // a negative time.
  if (parse_duration(s, &back)) {
    const long long now = static_cast<long long>(time(nullptr));
    *since = back < now ? now - back : 0;
    return -1;
  }
  if (parse_date(s, since)) return -1;
  return usage_error(
      "--since: expected a date (2024-03-05, 2024-03-05 20:15, "
      "2024-03-05T20:15Z) or a duration (45m, 2h, 3d, 1w), not '" +
      s + "'");
}

}  // namespace

int do_calendar(run &r, int svc, long long start, long long end) {
  // The library call must finish before the headline is built, because vund_item_count() reads the
  // result of that call. The other list commands keep the same order.
  const int rc = vund_calendar(svc, start, end);
  // The end is exclusive, so the headline shows the day of its last second. Seven days from
  // midnight on 2024-03-05 end at midnight on 2024-03-12, and end - 1 prints as 2024-03-11.
  return show(r, rc,
              std::string(service_name(svc)) + " calendar, " +
                  local_day(start) + " to " + local_day(end - 1) + ": " +
                  count(vund_item_count(), "entry", "entries"),
              print_calendar);
}

int do_health(run &r, int svc) {
  const int rc = vund_health(svc);
  return show(r, rc,
              std::string(service_name(svc)) +
                  " health: " + count(vund_item_count(), "issue", "issues"),
              print_health);
}

int cmd_calendar(run &r) {
  int svc = 0, e = list_svc(r, VUND_CAP_CALENDAR, &svc);
  if (e >= 0) return e;
  int days = 7;
  if ((e = int_opt(r.o, "days", false, 1, 366, &days)) >= 0) return e;
  // Without --from the range starts at today's local midnight, so entries from earlier today are
  // included. A --from with a time, such as 20:15, replaces that start as it stands.
  long long start = local_midnight(static_cast<long long>(time(nullptr)));
  if (has_opt(r.o, "from") && !parse_date(opt(r.o, "from"), &start))
    return usage_error(
        "--from: expected a date (2024-03-05, 2024-03-05 20:15, "
        "2024-03-05T20:15Z), not '" +
        opt(r.o, "from") + "'");
  return exit_for(do_calendar(r, svc, start, add_local_days(start, days)));
}

int cmd_history(run &r) {
  int svc = 0, e = list_svc(r, VUND_CAP_HISTORY, &svc);
  if (e >= 0) return e;
  long long since = 0;
  if ((e = since_opt(r, &since)) >= 0) return e;
  const int rc = vund_history_since(svc, since);
  return exit_for(show(r, rc,
                       std::string(service_name(svc)) + " history since " +
                           local_date_time(since) + ": " +
                           count(vund_item_count(), "record", "records"),
                       print_history));
}

int cmd_wanted(run &r) {
  int svc = 0, e = list_svc(r, VUND_CAP_WANTED, &svc);
  if (e >= 0) return e;
  int page = 1, size = 20;
  if ((e = int_opt(r.o, "page", false, 1, INT_MAX, &page)) >= 0) return e;
  if ((e = int_opt(r.o, "page-size", false, 1, VUND_MAX_ITEMS, &size)) >= 0)
    return e;
  const int rc = vund_wanted_missing(svc, page, size);
  // Both numbers are read right after the call. n is what this page holds, total what the service
  // reports for the whole list.
  const int n = vund_item_count(), total = vund_item_total();
  std::string head = std::string(service_name(svc)) +
                     " wanted: " + std::to_string(n) + " missing";
  // A negative total is left out, as is one equal to n. With 20 items on page 2 of 45 the headline
  // ends "20 missing of 45 (page 2)".
  if (total >= 0 && total != n)
    head +=
        " of " + std::to_string(total) + " (page " + std::to_string(page) + ")";
  return exit_for(show(r, rc, head, print_wanted));
}

int cmd_health(run &r) {
  int svc = 0, e = list_svc(r, VUND_CAP_HEALTH, &svc);
  if (e >= 0) return e;
  // do_health returns the library's code; exit_for turns it into the exit status here, at the
  // command's edge.
  return exit_for(do_health(r, svc));
}

int cmd_disk(run &r) {
  int svc = 0, e = list_svc(r, VUND_CAP_DISK_SPACE, &svc);
  if (e >= 0) return e;
  const int rc = vund_disk_space(svc);
  return exit_for(show(r, rc,
                       std::string(service_name(svc)) + " disk space: " +
                           count(vund_item_count(), "disk", "disks"),
                       print_disk));
}
