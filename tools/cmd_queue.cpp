// cmd_queue.cpp - the download queue, and searches the service runs itself
// (search now) with the wait for their end.
#include <limits.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "commands.h"
#include "exit_codes.h"
#include "mask.h"
#include "number.h"
#include "output.h"
#include "report.h"

namespace {

const char *state_name(int st) {
  static const char *const names[] = {"queued",   "started", "completed",
                                      "failed",   "aborted", "cancelled",
                                      "orphaned", "unknown"};
  return st >= 0 && st <= VUND_CMD_UNKNOWN ? names[st] : "unknown";
}

// Only the states that end a command end the wait: one the library does not
// know (or a code of a later library) may still move on.
bool state_ended(int st) {
  return st == VUND_CMD_COMPLETED || st == VUND_CMD_FAILED ||
         st == VUND_CMD_ABORTED || st == VUND_CMD_CANCELLED ||
         st == VUND_CMD_ORPHANED;
}

constexpr long long k_wait_limit_ms = KI_WAIT_LIMIT_HOURS * 3600000LL;

long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The ids of --episode-id or --movie: every occurrence, each a number or a
// comma-separated list, then any further words of the command; alt
// else names what the command takes instead ("" for nothing).
int ids_arg(const run &r, const char *name, const std::string &alt,
            std::vector<int> *ids) {
  std::vector<std::string> words;
  auto it = r.o.all.find(name);
  if (it != r.o.all.end()) words = it->second;
  words.insert(words.end(), r.o.pos.begin() + 2, r.o.pos.end());
  for (const std::string &w : words) {
    size_t at = 0;
    for (;;) {
      size_t comma = w.find(',', at);
      std::string one = w.substr(
          at, comma == std::string::npos ? std::string::npos : comma - at);
      int id = 0;
      if (!to_int(one, 1, INT_MAX, &id))
        return usage_error(std::string("--") + name +
                           ": expected ids from 1 to 2147483647, not '" + one +
                           "'");
      ids->push_back(id);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  if (ids->empty())
    return usage_error(std::string("search-now ") + r.o.pos[1] + " needs --" +
                       name + " ID" + alt);
  if (ids->size() > 1000)
    return usage_error(std::string("--") + name + ": at most 1000 ids");
  return -1;
}

// queue remove SERVICE ID: the entry out of the service's queue, with what
// the flags ask besides.
int queue_remove(run &r) {
  int svc = 0, e = svc_arg(r.o, 2, VUND_CAP_QUEUE_REMOVE, &svc);
  if (e >= 0) return e;
  int id = 0;
  if (r.o.pos.size() != 4 || !to_int(r.o.pos[3], 1, INT_MAX, &id))
    return usage_error("queue remove " + service_word(svc) +
                       ": expected the entry's id (the queue's Id column), "
                       "from 1 to 2147483647");
  static constexpr struct {
    const char *option;
    unsigned flag;
    const char *done;
  } k_flags[] = {
      {"keep-in-client", VUND_QUEUE_KEEP_IN_CLIENT, "left in the client"},
      {"blocklist", VUND_QUEUE_BLOCKLIST, "blocklisted"},
      {"skip-redownload", VUND_QUEUE_SKIP_REDOWNLOAD, "no new search"},
  };
  unsigned flags = 0;
  std::string done;
  for (const auto &f : k_flags)
    if (has(r.o, f.option)) {
      flags |= f.flag;
      done += std::string(done.empty() ? " (" : ", ") + f.done;
    }
  if (!done.empty()) done += ")";
  if ((e = need_arm(
           r, [&] { return vund_queue_remove(svc, id, flags); },
           "remove takes a download out of the service's queue")) >= 0)
    return e;
  vund_arm_library_writes(1);
  const int rc = vund_queue_remove(svc, id, flags);
  vund_arm_library_writes(0);
  report(r, rc);
  if (!r.json && rc == VUND_OK)
    printf("%s queue entry %d removed%s\n", service_name(svc), id,
           done.c_str());
  print_json(r);
  return exit_for(rc);
}

}  // namespace

// The queue's own document on success; a failure prints the library's
// result document, whose rc is the outcome, as every other command does.
int do_queue(run &r, int svc, int page, int page_size) {
  int rc = vund_queue(svc, page, page_size);
  report(r, rc);
  if (r.json) {
    mask_write_json(stdout,
                    rc == VUND_OK ? vund_queue_json() : vund_result_json());
    fputc('\n', stdout);
    return rc;
  }
  if (rc != VUND_OK) return rc;
  const int n = vund_queue_count(), total = vund_queue_total();
  printf("%s queue: %d entr%s", service_name(svc), n, n == 1 ? "y" : "ies");
  if (total >= 0 && total != n) printf(" of %d (page %d)", total, page);
  printf("\n");
  print_queue(stdout, r.width);
  return rc;
}

int cmd_queue(run &r) {
  if (r.o.pos.size() > 1 && r.o.pos[1] == "remove") return queue_remove(r);
  int svc = 0, e = svc_arg(r.o, 1, VUND_CAP_QUEUE, &svc);
  if (e >= 0) return e;
  if (r.o.pos.size() > 2) return usage_error("queue takes options only");
  int page = 1, size = 20;
  if ((e = int_opt(r.o, "page", false, 1, INT_MAX, &page)) >= 0) return e;
  if ((e = int_opt(r.o, "page-size", false, 1, VUND_MAX_QUEUE, &size)) >= 0)
    return e;
  return exit_for(do_queue(r, svc, page, size));
}

int cmd_search_now(run &r) {
  int svc = 0, e = svc_arg(r.o, 1, VUND_CAP_COMMANDS, &svc);
  if (e >= 0) return e;
  const service_terms &terms = service_terms_of(svc);
  // A whole season (--series ID --season N), where the service searches one.
  const bool seasons = service_can(svc, VUND_CAP_SEASON_SEARCH);
  const bool season_mode = seasons && has_opt(r.o, terms.item);
  std::vector<int> ids;
  int series = 0, season = 0;
  if (season_mode) {
    if (r.o.all.count(terms.ids_option) || r.o.pos.size() > 2)
      return usage_error("search-now " + service_word(svc) + " takes --" +
                         terms.ids_option + " or --" + terms.item +
                         " with --season, not both");
    if ((e = int_opt(r.o, terms.item, true, 1, INT_MAX, &series)) >= 0)
      return e;
    if ((e = int_opt(r.o, "season", true, 0, INT_MAX, &season)) >= 0) return e;
  } else if ((e = ids_arg(r, terms.ids_option,
                          seasons ? std::string(" or --") + terms.item +
                                        " ID --season N"
                                  : std::string(),
                          &ids)) >= 0) {
    return e;
  }
  int poll = 1000, deadline = 0;
  if ((e = int_opt(r.o, "poll", false, 10, 600000, &poll)) >= 0) return e;
  if ((e = int_opt(r.o, "deadline", false, 0, INT_MAX, &deadline)) >= 0)
    return e;
  auto search = [&] {
    return season_mode
               ? vund_search_season(svc, series, season)
               : vund_search_now(svc, ids.data(), static_cast<int>(ids.size()));
  };
  auto status = [&](int id) { return vund_command_status(svc, id); };
  const char *name = service_name(svc);
  auto document = [&](int rc, int id, int st) {
    if (!r.json) return;
    const std::string doc =
        "{\"service\":" + json_text(service_word(svc)) +
        ",\"rc\":" + std::to_string(rc) +
        ",\"command_id\":" + std::to_string(id) +
        ",\"state\":" + (st >= 0 ? json_text(state_name(st)) : "null") +
        ",\"message\":" + json_text(vund_command_message()) + "}";
    mask_write_json(stdout, doc);
    fputc('\n', stdout);
  };
  if (!has(r.o, "arm")) {
    fprintf(stderr,
            "kestrune-indexer: search-now makes the service grab what it "
            "finds; refusing without --arm\n");
    if (r.json) {  // the library's own refusal, as a document
      vund_arm_library_writes(0);
      document(search(), 0, -1);
    }
    return exit_for(VUND_ERR_NOT_ARMED);
  }
  const long long t0 = now_ms();
  vund_arm_library_writes(1);
  const int id = search();
  vund_arm_library_writes(0);
  report(r, id > 0 ? VUND_OK : id);
  if (id <= 0) {
    document(id, 0, -1);
    return exit_for(id);
  }
  if (!r.json && season_mode)
    printf("%s command %d: search of season %d of %s %d started\n", name, id,
           season, terms.item, series);
  else if (!r.json)
    printf("%s command %d: search of %zu %s started\n", name, id, ids.size(),
           ids.size() == 1 ? terms.id_item : terms.id_items);
  if (!has(r.o, "wait")) {
    document(VUND_OK, id, -1);
    return EXIT_OK;
  }
  // The outcome of a command that ended in state st: its document, the
  // reason on stderr, the exit status. The document's rc is the outcome the
  // exit status reports: 0, or EXIT_COMMAND for a command that did not
  // complete.
  // A command completed may still say its work was unsuccessful.
  auto command_ended = [&](int st) -> int {
    const bool done = st == VUND_CMD_COMPLETED && vund_command_result() >= 0;
    document(done ? VUND_OK : static_cast<int>(EXIT_COMMAND), id, st);
    if (done) return EXIT_OK;
    fprintf(stderr, "error: %s command %d ended %s\n", name, id,
            st == VUND_CMD_COMPLETED ? "unsuccessful" : state_name(st));
    return EXIT_COMMAND;
  };
  // The wait's budget counts from the start of the command line; every
  // status call gets what remains of it as its library deadline.
  const long long limit = deadline > 0 ? deadline : k_wait_limit_ms;
  auto left_ms = [&] { return t0 + limit - now_ms(); };
  int last = -1;
  auto waited_out = [&] {
    const std::string command =
        std::string(name) + " command " + std::to_string(id) +
        (last < 0 ? std::string(" had not answered")
                  : std::string(" was ") + state_name(last));
    if (deadline > 0)
      fprintf(stderr,
              "error: ERR_TRANSPORT: the deadline of %d ms (--deadline) "
              "passed while %s\n",
              deadline, command.c_str());
    else
      fprintf(stderr,
              "error: ERR_TRANSPORT: the wait limit of %d hours passed while "
              "%s (--deadline MS sets another)\n",
              KI_WAIT_LIMIT_HOURS, command.c_str());
    document(VUND_ERR_TRANSPORT, id, last);
    return exit_for(VUND_ERR_TRANSPORT);
  };
  for (;;) {
    const long long left = left_ms();
    if (left <= 0) return waited_out();
    vund_set_deadline_ms(static_cast<int>(std::min<long long>(left, INT_MAX)));
    const int st = status(id);
    // A status request the remaining budget cut short ends the wait as the
    // budget's end (the clock is read in whole milliseconds on both sides).
    if (st == VUND_ERR_TRANSPORT && left_ms() <= 1) return waited_out();
    if (st < 0) {
      report(r, st);
      document(st, id, last);
      return exit_for(st);
    }
    if (st != last) {
      print_steps(r.steps);
      fflush(r.steps);
      if (!r.json) {
        const std::string msg = vund_command_message();
        printf("%s command %d: %s%s%s\n", name, id, state_name(st),
               msg.empty() ? "" : ": ", screen(msg).c_str());
      }
      last = st;
    }
    if (state_ended(st)) return command_ended(st);
    const long long wait = std::min<long long>(poll, left_ms());
    if (wait > 0) usleep(static_cast<useconds_t>(wait * 1000));
  }
}
