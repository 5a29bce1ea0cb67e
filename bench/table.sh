#!/bin/sh
# Turns the bench's raw figures (subject, round, figure, value per line) into its table:
# medians with the range over the rounds, then the same-round ratios the goals are set in.
# Usage: bench/table.sh RAW.tsv
set -eu
[ $# -eq 1 ] || { echo "usage: $0 RAW.tsv" >&2; exit 2; }

awk -F '\t' '
function sort_values(list, n,    i, j, v) {
  for (i = 2; i <= n; i++) {
    v = list[i]
    for (j = i - 1; j >= 1 && list[j] > v; j--) list[j + 1] = list[j]
    list[j + 1] = v
  }
}
# "median [min-max]" of the values in all[key, 1..count[key]], or "-" when there are none.
function summary(key, digits,    n, i, list, median, format) {
  n = count[key]
  if (n == 0) return "-"
  for (i = 1; i <= n; i++) list[i] = all[key, i]
  sort_values(list, n)
  median = (n % 2) ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
  format = "%." digits "f"
  if (n == 1) return sprintf(format, median)
  return sprintf(format " [" format "-" format "]", median, list[1], list[n])
}
function add(key, value) { all[key, ++count[key]] = value }
function print_row(s) {
  printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", s, summary(s " cpu", 2),
    summary(s " xcpu", 2), summary(s " both", 2), summary(s " rss", 1), summary(s " title_ms", 1),
    summary(s " mean", 3), summary(s " p1", 2), summary(s " p99", 2), summary(s " max", 2), summary(s " machine", 0)
}
# Per-round ratio of figure a of subject s to figure b of subject t, for every round both have.
function add_ratios(name, s, a, t, b,    r) {
  for (r in rounds)
    if (((s, r, a) in value) && ((t, r, b) in value) && value[t, r, b] > 0)
      add("ratio " name, value[s, r, a] / value[t, r, b])
}
{
  value[$1, $2, $3] = $4
  rounds[$2] = 1
  subjects[$1] = 1
  add($1 " " $3, $4)
}
END {
  for (key in value) {
    split(key, part, SUBSEP)
    if (part[3] == "cpu" && ((part[1], part[2], "xcpu") in value)) {
      value[part[1], part[2], "both"] = value[key] + value[part[1], part[2], "xcpu"]
      add(part[1] " both", value[part[1], part[2], "both"])
    }
  }
  n_order = split("game_title game_play game_idle game_held empty empty_typing sleep_loop start_floor tux_menu tux_game tux_idle", order, " ")
  for (i = 1; i <= n_order; i++) known[order[i]] = 1
  # Other builds of the game (bench/run.sh BENCH_ALSO), by label.
  n_also = 0
  for (s in subjects)
    if (s ~ /_title$/ && !(s in known)) also[++n_also] = substr(s, 1, length(s) - 6)
  sort_values(also, n_also)
  n_kinds = split("title play idle held", kinds, " ")
  print "| subject | CPU % of a core | X server CPU % | both CPU % | peak RSS MB | exec to picture ms | interval mean ms | p1 ms | p99 ms | max ms | all CPUs busy % |"
  print "|---|---|---|---|---|---|---|---|---|---|---|"
  for (i = 1; i <= n_order; i++) {
    if (order[i] in subjects) print_row(order[i])
    if (order[i] == "game_held")
      for (j = 1; j <= n_also; j++)
        for (k = 1; k <= n_kinds; k++) print_row(also[j] "_" kinds[k])
  }
  if (count["game_title log_title_ms"] > 0)
    printf "\ngame: exec to first drawn frame handed to X (its Log.txt): %s ms\n", summary("game_title log_title_ms", 1)
  for (j = 1; j <= n_also; j++)
    if (count[also[j] "_title log_title_ms"] > 0)
      printf "%s: exec to first drawn frame handed to X (its Log.txt): %s ms\n", also[j], summary(also[j] "_title log_title_ms", 1)
  if ("stall" in subjects)
    printf "after a 0.5 s stall (SIGSTOP) on the title: p1 %s ms, p99 %s ms, %s frames in the run\n",
      summary("stall p1", 2), summary("stall p99", 2), summary("stall frames", 0)

  add_ratios("game_title/empty CPU", "game_title", "cpu", "empty", "cpu")
  add_ratios("game_play/empty_typing CPU", "game_play", "cpu", "empty_typing", "cpu")
  add_ratios("game_title/tux_menu CPU", "game_title", "cpu", "tux_menu", "cpu")
  add_ratios("game_play/tux_game CPU", "game_play", "cpu", "tux_game", "cpu")
  add_ratios("game_title/tux_menu CPU+X", "game_title", "both", "tux_menu", "both")
  add_ratios("game_play/tux_game CPU+X", "game_play", "both", "tux_game", "both")
  add_ratios("game_title/empty CPU+X", "game_title", "both", "empty", "both")
  add_ratios("game_play/empty_typing CPU+X", "game_play", "both", "empty_typing", "both")
  add_ratios("game/tux peak RSS", "game_play", "rss", "tux_game", "rss")
  add_ratios("game/tux time to picture", "game_title", "title_ms", "tux_menu", "title_ms")
  add_ratios("start_floor/tux time to picture", "start_floor", "title_ms", "tux_menu", "title_ms")
  add_ratios("game/start_floor time to picture", "game_title", "title_ms", "start_floor", "title_ms")
  add_ratios("game_title/sleep_loop CPU", "game_title", "cpu", "sleep_loop", "cpu")
  add_ratios("game_play/sleep_loop CPU", "game_play", "cpu", "sleep_loop", "cpu")
  add_ratios("tux_game/sleep_loop CPU", "tux_game", "cpu", "sleep_loop", "cpu")
  add_ratios("game_held/sleep_loop CPU", "game_held", "cpu", "sleep_loop", "cpu")
  add_ratios("game_idle/tux_idle CPU", "game_idle", "cpu", "tux_idle", "cpu")
  names = "game_title/empty CPU|game_play/empty_typing CPU|game_title/tux_menu CPU|game_play/tux_game CPU|" \
    "game_title/tux_menu CPU+X|game_play/tux_game CPU+X|game_title/empty CPU+X|game_play/empty_typing CPU+X|" \
    "game/tux peak RSS|game/tux time to picture|start_floor/tux time to picture|game/start_floor time to picture|" \
    "game_title/sleep_loop CPU|game_play/sleep_loop CPU|tux_game/sleep_loop CPU|game_held/sleep_loop CPU|" \
    "game_idle/tux_idle CPU"
  for (j = 1; j <= n_also; j++) {
    a = also[j]
    add_ratios(a "_title/tux_menu CPU", a "_title", "cpu", "tux_menu", "cpu")
    add_ratios(a "_play/tux_game CPU", a "_play", "cpu", "tux_game", "cpu")
    add_ratios(a "_title/tux_menu CPU+X", a "_title", "both", "tux_menu", "both")
    add_ratios(a "_play/tux_game CPU+X", a "_play", "both", "tux_game", "both")
    add_ratios(a "_play/sleep_loop CPU", a "_play", "cpu", "sleep_loop", "cpu")
    add_ratios(a "_held/sleep_loop CPU", a "_held", "cpu", "sleep_loop", "cpu")
    names = names "|" a "_held/sleep_loop CPU"
    # This build against each other one, and each other one against the next: the same binary
    # under two labels gives the spread of one build.
    for (k = 1; k <= n_kinds; k++) {
      kind = kinds[k]
      add_ratios("game_" kind "/" a "_" kind " CPU", "game_" kind, "cpu", a "_" kind, "cpu")
      add_ratios("game_" kind "/" a "_" kind " CPU+X", "game_" kind, "both", a "_" kind, "both")
      names = names "|game_" kind "/" a "_" kind " CPU|game_" kind "/" a "_" kind " CPU+X"
      for (m = j + 1; m <= n_also; m++) {
        b = also[m]
        add_ratios(b "_" kind "/" a "_" kind " CPU", b "_" kind, "cpu", a "_" kind, "cpu")
        add_ratios(b "_" kind "/" a "_" kind " CPU+X", b "_" kind, "both", a "_" kind, "both")
        names = names "|" b "_" kind "/" a "_" kind " CPU|" b "_" kind "/" a "_" kind " CPU+X"
      }
    }
    for (m = j + 1; m <= n_also; m++) {
      add_ratios(also[m] "/" a " time to picture", also[m] "_title", "title_ms", a "_title", "title_ms")
      names = names "|" also[m] "/" a " time to picture"
    }
    add_ratios("game/" a " time to picture", "game_title", "title_ms", a "_title", "title_ms")
    names = names "|" a "_title/tux_menu CPU|" a "_play/tux_game CPU|" a "_title/tux_menu CPU+X|" \
      a "_play/tux_game CPU+X|" a "_play/sleep_loop CPU|game/" a " time to picture"
  }
  n_ratios = split(names, ratio_names, "|")
  printf "\n| ratio, same round | median [min-max] |\n|---|---|\n"
  for (i = 1; i <= n_ratios; i++)
    if (count["ratio " ratio_names[i]] > 0)
      printf "| %s | %s |\n", ratio_names[i], summary("ratio " ratio_names[i], 3)
}' "$1"
