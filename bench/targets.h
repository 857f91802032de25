// What each benchmark's figure is held against: the floor or peer measured beside it in the
// same run, and the bound on their ratio (or difference) that the figure must keep. README's
// benchmark table shows the same rows with the figures of one run; the bench test checks
// that the two agree.
//
// A figure or floor is named by the benchmark that measured it, "BM_Name" or "BM_Name/args"
// as Google Benchmark shows it without its options ("BM_StartUp/1/0"), which stands for its
// real time per iteration, or with ":counter" for one of its counters ("BM_KeyLatency/0:
// zum_p99_us"). A time is turned into the row's unit, and so is a counter whose name ends in
// a time unit ("_s", "_ms", "_us", "_ns"); any other counter is taken in the row's unit.
//
// A new benchmark: set counters (or let the time stand), add its rows here and to README's
// table. The shared main (support/verdict.cpp) prints every row of the program it runs in.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace zum::bench {

enum class Bound {
  kRatio,      // figure / floor at most `limit`
  kOverFloor,  // figure - floor at most `limit` (in the row's unit)
  kAtMost,     // figure at most `limit`, whatever the floor (the floor and ratio still shown)
};

struct Target {
  std::string_view program;  // the bench program: "bench_startup"
  std::string_view measure;  // what the figure is, as README's table names it
  std::string_view figure;   // the figure's benchmark (and counter)
  std::string_view floorOf;  // the floor's benchmark (and counter)
  std::string_view floor;    // what the floor is, as README's table names it
  std::string_view unit;     // "s", "ms", "µs", "ns", "%", "/s", "B", "MB"
  Bound bound;
  double limit;
  double orOver = 0;  // kRatio: also met within this much over the floor (tiny figures)
};

// The start-up pauses zum makes without /Q: the Caps Lock reminder (3 s, shown on every
// terminal but a Linux console), the country count (1 s) and the log message (0.8 s).
inline constexpr int kStartUpPausesMs = 3000 + 1000 + 800;

// clang-format off
inline constexpr std::array kTargets = {
  // The band map: 5,000 spots fed onto one band, the radio stepping 100 Hz; and the real zum
  // in a pseudo-terminal with its cluster sending 400 spots a second.
  Target{"bench_band_map", "map redraw and spot hint per radio step", "BM_BandMapRedrawAndHintPerRadioStep:step_us",
         "BM_BandMapRedrawAndHintPerRadioStep:floor_us", "the same rows of cells written bare", "µs", Bound::kAtMost, 1000},
  Target{"bench_band_map", "key to echo p90, 400 spots a second", "BM_KeyEchoDuringA400SpotsASecondBurst:burst_p90_us",
         "BM_KeyEchoDuringA400SpotsASecondBurst:quiet_p90_us", "the same with the link quiet", "µs", Bound::kOverFloor, 1000},

  // The converters as real binaries on 1,000,000 QSOs (bench/converters.cpp).
  Target{"bench_converters", "zumcbr, 1,000,000 QSOs", "BM_Zumcbr1M:zumcbr_s", "BM_Zumcbr1M:floor_s",
         "a plain loop reading and formatting the records", "s", Bound::kRatio, 1.5},
  Target{"bench_converters", "zumcbr, 1,000,000 QSOs, peak memory", "BM_Zumcbr1M:peak_MB", "BM_Zumcbr1M:one_qso_peak_MB",
         "the same on a log of one QSO", "MB", Bound::kAtMost, 30},
  Target{"bench_converters", "zumadif, 1,000,000 QSOs", "BM_Zumadif1M:zumadif_s", "BM_Zumadif1M:floor_s",
         "a plain loop reading and formatting the records", "s", Bound::kRatio, 1.5},
  Target{"bench_converters", "zumadif, 1,000,000 QSOs, peak memory", "BM_Zumadif1M:peak_MB", "BM_Zumadif1M:one_qso_peak_MB",
         "the same on a log of one QSO", "MB", Bound::kAtMost, 30},

  Target{"bench_country", "CountryOfCall", "BM_CountryOfCall", "BM_HashLookupOfCall",
         "a hash-map lookup of the whole call", "ns", Bound::kRatio, 10},
  Target{"bench_country", "load of cqww.dat", "BM_LoadCountryFile", "BM_ReadCountryFileLines",
         "reading its lines", "ms", Bound::kRatio, 10},
  Target{"bench_country", "dupe check, 10,000 QSOs", "BM_IsDupe/10000", "BM_IsDupe/100",
         "the same on 100 QSOs", "ns", Bound::kRatio, 1.5},

  Target{"bench_display", "one changed cell drawn", "BM_OneCellChange", "BM_CursesOneCellChange",
         "ncurses drawing the same", "ns", Bound::kRatio, 1},
  Target{"bench_display", "one changed cell, bytes sent", "BM_OneCellChange:bytes_per_update", "BM_CursesOneCellChange:bytes_per_update",
         "ncurses drawing the same", "B", Bound::kRatio, 1.1},
  Target{"bench_display", "whole screen changed, drawn", "BM_FullScreenChange", "BM_CursesFullScreenChange",
         "ncurses drawing the same", "µs", Bound::kRatio, 1},
  Target{"bench_display", "whole screen changed, bytes sent", "BM_FullScreenChange:bytes_per_update",
         "BM_CursesFullScreenChange:bytes_per_update", "ncurses drawing the same", "B", Bound::kRatio, 1.1},
  Target{"bench_display", "unchanged screen", "BM_UnchangedScreen", "BM_CursesUnchangedScreen",
         "ncurses drawing the same", "ns", Bound::kRatio, 1},
  Target{"bench_display", "unchanged screen, bytes sent", "BM_UnchangedScreen:bytes_per_update", "BM_CursesUnchangedScreen:bytes_per_update",
         "ncurses drawing the same", "B", Bound::kAtMost, 0},

  // Headless, only the scripted keys timed.
  Target{"bench_entry", "a key on the call field, 10,000 QSOs", "BM_KeyOnTheCallField/10000:key_us", "BM_KeyOnTheCallField/0:key_us",
         "the same on an empty log", "µs", Bound::kRatio, 1.5},
  Target{"bench_entry", "a QSO logged (keys to disk), 10,000 QSOs", "BM_LoggedQso/10000:qso_ms", "BM_LoggedQso/0:qso_ms",
         "the same on an empty log", "ms", Bound::kRatio, 1.5},
  Target{"bench_entry", "a QSO logged (keys to disk), 1,000,000 QSOs", "BM_LoggedQsoOnAMillionQsoLogBesideAnEmptyOne:qso_1M_ms",
         "BM_LoggedQsoOnAMillionQsoLogBesideAnEmptyOne:qso_empty_ms", "the same on an empty log, turn about", "ms", Bound::kRatio, 1.5},

  // The keyer on the real timer thread; its edges can be no better than the bare ticks, and
  // add at most 100 µs to them (p99), 1 ms at worst.
  Target{"bench_keyer_timer", "key-line edges p99, idle", "BM_KeyerTimerEdges/0:p99_us", "BM_TimerWakeBaseline/0:p99_us",
         "a bare timer thread's ticks, p99", "µs", Bound::kOverFloor, 100},
  Target{"bench_keyer_timer", "key-line edges worst, idle", "BM_KeyerTimerEdges/0:max_us", "BM_TimerWakeBaseline/0:max_us",
         "a bare timer thread's ticks, worst", "µs", Bound::kOverFloor, 1000},
  Target{"bench_keyer_timer", "key-line edges p99, all cores busy", "BM_KeyerTimerEdges/1:p99_us", "BM_TimerWakeBaseline/1:p99_us",
         "a bare timer thread's ticks, p99", "µs", Bound::kOverFloor, 100},
  Target{"bench_keyer_timer", "key-line edges worst, all cores busy", "BM_KeyerTimerEdges/1:max_us", "BM_TimerWakeBaseline/1:max_us",
         "a bare timer thread's ticks, worst", "µs", Bound::kOverFloor, 1000},

  // The cluster link's backlog: the real zum in a pseudo-terminal on a telnet server of the
  // bench's own.
  Target{"bench_packet", "64 KB cluster backlog taken", "BM_ClusterBacklog64Kb:burst_ms", "BM_ClusterBacklog64Kb:floor_ms",
         "a plain reader of the same bytes", "ms", Bound::kAtMost, 50},
  Target{"bench_packet", "key to echo p50 during the backlog", "BM_ClusterBacklog64Kb:key_p50_us",
         "BM_ClusterBacklog64Kb:idle_key_p50_us", "the same with the link quiet", "µs", Bound::kOverFloor, 200},

  Target{"bench_report", "zumreport, 200,000 QSOs, the page", "BM_Zumreport200k:page_s", "BM_Zumreport200k:floor_s",
         "a plain loop reading and formatting the records", "s", Bound::kAtMost, 1},
  Target{"bench_report", "zumreport, 1,000,000 QSOs, the binary", "BM_Zumreport1MBinary:zumreport_s", "BM_Zumreport1MBinary:floor_s",
         "a plain loop reading and formatting the records", "s", Bound::kRatio, 3},
  Target{"bench_report", "zumreport, 1,000,000 QSOs, peak memory", "BM_Zumreport1MBinary:peak_MB",
         "BM_Zumreport1MBinary:one_qso_peak_MB", "the same on a log of one QSO", "MB", Bound::kAtMost, 30},

  Target{"bench_score", "recalculation of 100,000 QSOs", "BM_Recalculate100000", "BM_CountryLookups100000",
         "the country lookups of its calls", "ms", Bound::kRatio, 2},

  // The real zum in a pseudo-terminal, from its start until it echoes the first key on the
  // entry line; the floor starts the same way.
  Target{"bench_startup", "start-up to the first key, /Q, empty log", "BM_StartUp/1/0:zum_ms", "BM_StartUp/1/0:floor_ms",
         "a bare ncurses program's start", "ms", Bound::kRatio, 3},
  Target{"bench_startup", "start-up to the first key, /Q, 20,000 QSOs", "BM_StartUp/1/20000:zum_ms", "BM_StartUp/1/20000:floor_ms",
         "a bare ncurses program's start", "ms", Bound::kAtMost, 100},
  Target{"bench_startup", "start-up to the first key, empty log", "BM_StartUp/0/0:zum_ms", "BM_StartUp/0/0:floor_ms",
         "the same after a sleep of the 4.8 s of pauses", "ms", Bound::kRatio, 1.05},
  Target{"bench_startup", "start-up to the first key, 20,000 QSOs", "BM_StartUp/0/20000:zum_ms", "BM_StartUp/0/20000:floor_ms",
         "the same after a sleep of the 4.8 s of pauses", "ms", Bound::kRatio, 1.05},

  // Ten positions on a real nats-server, each logging 500 QSOs a second.
  Target{"bench_station", "a QSO seen at every other position, p50", "BM_StationSharing:seen_p50_us", "BM_StationSharing:peer_p50_us",
         "a bare NATS publish to a subscriber, p50", "ms", Bound::kOverFloor, 100},
  Target{"bench_station", "a QSO seen at every other position, p99", "BM_StationSharing:seen_p99_us", "BM_StationSharing:peer_p99_us",
         "a bare NATS publish to a subscriber, p99", "ms", Bound::kAtMost, 1000},
  Target{"bench_station", "a new position caught up on 50,000 events", "BM_StationStartUp:startup_ms", "BM_StationStartUp:read_stream_ms",
         "a bare read of the stream", "ms", Bound::kRatio, 3},

  Target{"bench_super_check", "SuperCheck2 refresh, \"K\"", "BM_RefreshSuperCheck2/one_character", "BM_PlainScanRefresh/one_character",
         "the same window from a plain scan", "µs", Bound::kRatio, 1.2},
  Target{"bench_super_check", "SuperCheck2 refresh, \"JA1\"", "BM_RefreshSuperCheck2/prefix", "BM_PlainScanRefresh/prefix",
         "the same window from a plain scan", "µs", Bound::kRatio, 1.2},
  Target{"bench_super_check", "SuperCheck2 refresh, \"K1K1K1\" (no match)", "BM_RefreshSuperCheck2/common_pairs_no_match",
         "BM_PlainScanRefresh/common_pairs_no_match", "the same window from a plain scan", "µs", Bound::kRatio, 1.2},
  Target{"bench_super_check", "load of ZUM.SPC", "BM_LoadSuperCheckFile", "BM_ReadSuperCheckFileLines",
         "reading its lines", "ms", Bound::kRatio, 10},

  Target{"bench_terminal", "CPU idle at the entry line", "BM_IdleCost/0:zum_cpu_pct", "BM_IdleCost/0:sleep_cpu_pct",
         "a bare sleep", "%", Bound::kOverFloor, 0.5},
  Target{"bench_terminal", "wake-ups idle at the entry line", "BM_IdleCost/0:zum_wakeups_per_s", "BM_IdleCost/0:sleep_wakeups_per_s",
         "a bare sleep", "/s", Bound::kOverFloor, 100},
  Target{"bench_terminal", "CPU idle, keying port open", "BM_IdleCost/1:zum_cpu_pct", "BM_IdleCost/1:sleep_cpu_pct",
         "a bare sleep", "%", Bound::kOverFloor, 0.5},
  Target{"bench_terminal", "wake-ups idle, keying port open", "BM_IdleCost/1:zum_wakeups_per_s", "BM_IdleCost/1:sleep_wakeups_per_s",
         "a bare sleep", "/s", Bound::kOverFloor, 100},
  Target{"bench_terminal", "CPU idle, paddle on a printer port", "BM_IdleCost/2:zum_cpu_pct", "BM_IdleCost/2:poll_floor_cpu_pct",
         "a bare 1 ms sleep loop", "%", Bound::kAtMost, 1.2},
  Target{"bench_terminal", "wake-ups idle, paddle on a printer port", "BM_IdleCost/2:zum_wakeups_per_s",
         "BM_IdleCost/2:poll_floor_wakeups_per_s", "a bare 1 ms sleep loop", "/s", Bound::kAtMost, 1100},
  Target{"bench_terminal", "key to echo p50, empty log", "BM_KeyLatency/0:zum_p50_us", "BM_KeyLatency/0:cat_p50_us",
         "cat in a raw terminal, p50", "µs", Bound::kOverFloor, 200},
  Target{"bench_terminal", "key to echo p99, empty log", "BM_KeyLatency/0:zum_p99_us", "BM_KeyLatency/0:cat_p99_us",
         "cat in a raw terminal, p99", "µs", Bound::kOverFloor, 1000},
  Target{"bench_terminal", "key to echo p50, 20,000 QSOs, SuperCheck2 open", "BM_KeyLatency/1:zum_p50_us", "BM_KeyLatency/1:cat_p50_us",
         "cat in a raw terminal, p50", "µs", Bound::kOverFloor, 200},
  Target{"bench_terminal", "key to echo p99, 20,000 QSOs, SuperCheck2 open", "BM_KeyLatency/1:zum_p99_us", "BM_KeyLatency/1:cat_p99_us",
         "cat in a raw terminal, p99", "µs", Bound::kOverFloor, 1000},

  Target{"bench_voice", "F1 to the first sample p50, idle", "BM_VoiceF1ToFirstSample/0:p50_us", "BM_VoiceF1ToFirstSample/0:wake_p50_us",
         "a bare thread wake-up, p50", "µs", Bound::kOverFloor, 1000},
  Target{"bench_voice", "F1 to the first sample p50, all cores busy", "BM_VoiceF1ToFirstSample/1:p50_us",
         "BM_VoiceF1ToFirstSample/1:wake_p50_us", "a bare thread wake-up, p50", "µs", Bound::kOverFloor, 1000},
  // Every voice file is converted when it is loaded: a key press costs the same for any.
  Target{"bench_voice", "400 s FLAC: F1 to PTT p50", "BM_VoiceLongFlacBesideRaw:flac_f1_to_ptt_us",
         "BM_VoiceLongFlacBesideRaw:raw_f1_to_ptt_us", "the same for a 0.5 s RAW file", "µs", Bound::kRatio, 1.5, 100},
  Target{"bench_voice", "400 s FLAC: PTT to the first sample p50", "BM_VoiceLongFlacBesideRaw:flac_ptt_to_sample_us",
         "BM_VoiceLongFlacBesideRaw:raw_ptt_to_sample_us", "the same for a 0.5 s RAW file", "µs", Bound::kRatio, 1.5, 100},
  // A block that comes after the device ran dry is a gap the listener hears.
  Target{"bench_voice", "voice CQ repeat, worst gap, all cores busy", "BM_VoiceCqRepeatGapsAllCoresBusy:late_max_us",
         "BM_VoiceCqRepeatGapsAllCoresBusy:floor_max_us", "a bare sleep to the same grid, worst", "µs", Bound::kOverFloor, 0},

  Target{"bench_zumtxt", "zumtxt, 100,000 QSOs", "BM_Zumtxt100k", "BM_RecordLoop100k",
         "a plain loop reading and formatting the records", "ms", Bound::kRatio, 1.5},
};
// clang-format on

// A figure as the table writes it: three significant digits, no exponent.
inline std::string figureText(double v) {
  char buf[32];
  const double a = v < 0 ? -v : v;
  std::snprintf(buf, sizeof buf, a >= 100 || a == 0 ? "%.0f" : a >= 10 ? "%.1f" : a >= 1 ? "%.2f" : "%.3f", v);
  return buf;
}

// A number with its unit: "552 µs", "0.5%", "100/s".
inline std::string withUnit(const std::string& number, std::string_view unit) {
  const bool joined = !unit.empty() && (unit[0] == '%' || unit[0] == '/');
  return number + (joined ? "" : " ") + std::string(unit);
}

// The target as the table writes it: "≤ 3×", "≤ 1.5× or floor + 100 µs", "≤ floor + 200 µs",
// "≤ floor", "≤ 100 ms".
inline std::string targetText(const Target& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", t.limit);
  const std::string limit = buf;
  switch (t.bound) {
    case Bound::kRatio: {
      if (t.orOver <= 0) return "≤ " + limit + "×";
      std::snprintf(buf, sizeof buf, "%g", t.orOver);
      return "≤ " + limit + "× or floor + " + withUnit(buf, t.unit);
    }
    case Bound::kOverFloor:
      return t.limit == 0 ? "≤ floor" : "≤ floor + " + withUnit(limit, t.unit);
    case Bound::kAtMost:
      break;
  }
  return "≤ " + withUnit(limit, t.unit);
}

// Whether the figure keeps its target.
inline bool meetsTarget(const Target& t, double figure, double floor) {
  switch (t.bound) {
    case Bound::kRatio:
      return (floor > 0 && figure <= t.limit * floor) || (t.orOver > 0 && figure - floor <= t.orOver);
    case Bound::kOverFloor:
      return figure - floor <= t.limit;
    case Bound::kAtMost:
      break;
  }
  return figure <= t.limit;
}

}  // namespace zum::bench
