/*
 * Turns the figures of one log, and optionally a second log to compare it with, into a single HTML
 * page with its style sheet and SVG charts inline. reportPage drives it: it builds a clock from
 * the log's period start and hands one output string to the section functions, which append to it
 * in page order. The charts take their vertical positions from a Scale and their horizontal ones
 * from the hour, so a scale has to be final before the frame, bars and lines are drawn on it.
 * Names and calls pass through htmlText first, because the small drawing and table helpers write
 * their text unchanged.
 */
#include "report/page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zum {

namespace {

// The charts share one frame: 48 hour columns on a 720-unit wide drawing that the page
// scales to its width; a right-hand scale where a chart draws a line of its own.
constexpr double kWidth = 720, kLeft = 40, kHourWidth = 13, kBarWidth = 10;
// The 26 units above the plot hold the legend, whose squares span y 6 to 15. The plot ends at 130
// and the drawing at 160, which leaves room for the hour labels at 143 and the day names at 155.
// The right edge is 40 + 48 * 13 = 664, so 56 units remain for a second scale's labels.
constexpr double kPlotTop = 26, kPlotHeight = 104;
constexpr double kPlotBottom = kPlotTop + kPlotHeight;
constexpr double kHeight = kPlotBottom + 30;
constexpr double kPlotRight = kLeft + kPeriodHours * kHourWidth;

// Has to keep the order of kContinentNames: bandTable takes the code as the column heading and the
// name as its tooltip by the same index.
constexpr std::array<std::string_view, kContinentCount> kContinentCodes = {"AS", "NA", "SA", "EU", "AF", "OC", "AN"};

// The class names are shared with the strings written below, so renaming one means changing both
// places. The fills b0 to b5 go with the band indexes that bandClass writes; a band without a rule
// here would be drawn in SVG's default black.
const char* const kStyle =
    "*{box-sizing:border-box}"
    "body{font:14px/1.4 system-ui,sans-serif;color:#222;background:#fff;margin:0 auto;padding:16px;max-width:800px}"
    "h1{font-size:22px;margin:0}h2{font-size:15px;margin:16px 0 4px}h3{font-size:13px;margin:10px 0 2px}"
    ".sub{color:#666;margin:2px 0 8px}"
    ".tiles{display:grid;grid-template-columns:repeat(6,1fr);gap:5px}"
    ".tile{border:1px solid #ddd;border-radius:4px;padding:3px 7px}"
    ".tile .k{font-size:11px;color:#666;text-transform:uppercase}"
    ".tile .v{font-size:17px;font-weight:600;white-space:nowrap}.tile .d{font-size:11px;color:#666}"
    ".tile.warn{border-color:#c0392b}.tile.warn .v{color:#c0392b}"
    "svg.chart{width:100%;height:auto;display:block}"
    "svg text{font:10px system-ui,sans-serif;fill:#555}svg .day{font-weight:600;fill:#333}"
    "svg .val{font-size:7px;fill:#333}svg .end{font-size:9px;font-weight:600;fill:#222}"
    ".grid{stroke:#e4e4e4;stroke-width:1}.axis{stroke:#999;stroke-width:1}.zero{stroke:#777;stroke-width:1}"
    ".limit{stroke:#c0392b;stroke-width:1;stroke-dasharray:3 2}"
    ".b0{fill:#6a3d9a}.b1{fill:#1f78b4}.b2{fill:#33a02c}.b3{fill:#e31a1c}.b4{fill:#ff7f00}.b5{fill:#b59b00}"
    ".run{fill:#333}.sp{fill:#bbb}.px{fill:#17a2b8}.ahead{fill:#2e8b57}.behind{fill:#c0392b}"
    ".line{fill:none;stroke-width:2;stroke-linejoin:round}.own{stroke:#c0392b}.pxline{stroke:#0b6e7e}"
    ".other{stroke:#555;stroke-dasharray:5 3}.key-own{fill:#c0392b}.key-other{fill:#555}.key-px{fill:#0b6e7e}"
    "table{border-collapse:collapse;width:100%;font-size:12px}"
    "th,td{border-bottom:1px solid #e4e4e4;padding:1px 5px;text-align:right}"
    "th:first-child,td:first-child{text-align:left}tr.total td{font-weight:600;border-top:1px solid #999}"
    "td.l,th.l{text-align:left}"
    ".notes{font-size:12px;margin:6px 0 0;padding-left:18px}.notes li.warn{color:#c0392b}"
    ".warn{color:#c0392b}"
    "ol.prefixes{columns:7;font-size:11px;margin:0;padding:0;list-style:none}ol.prefixes li{break-inside:avoid}"
    ".empty{font-size:16px;padding:20px 0}"
    "footer{margin-top:16px;font-size:11px;color:#888}"
    "@page{size:A4;margin:10mm}"
    // On paper: the summary, the notes and the charts on the first sheet, each table from a
    // new one, rows never cut.
    "@media print{body{padding:0;max-width:none;font-size:10px}"
    "h1{font-size:16px}h2{font-size:12px;margin:5px 0 1px}.sub{margin:0 0 3px;font-size:10px}"
    ".tiles{gap:3px}.tile{padding:1px 5px}.tile .k,.tile .d{font-size:8px}.tile .v{font-size:13px}"
    ".notes{font-size:9px;margin:3px 0 0}section.chart{break-inside:avoid}"
    ".sheet{break-before:page}table{font-size:9px}th,td{padding:0 4px}tr{break-inside:avoid}"
    "h2,h3{break-after:avoid}ol.prefixes{font-size:9px}footer{margin-top:4px}"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

// One decimal is enough for coordinates on a 720-unit drawing and keeps the page small. The
// decimal sign follows the C locale: under a locale with a decimal comma the "x,y" pairs of the
// polylines would fall apart.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string str(std::int64_t v) { return std::to_string(v); }

// Zero gets no sign, so an even comparison reads "0".
std::string signedNumber(std::int64_t v) { return v > 0 ? "+" + str(v) : str(v); }

// Adding half of the whole before dividing rounds to the nearest percent: 2 of 3 gives (200 + 1) /
// 3 = 67. An empty whole gives "0 %" instead of a division by zero. Shares are rounded one by one,
// so 1 and 7 of 8 print as 13 % and 88 %.
std::string percent(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return "0 %";
  return str((part * 100 + whole / 2) / whole) + " %";
}

// A scale label: 1200 as "1.2k", 3500000 as "3.5M".
std::string shortNumber(std::int64_t v) {
  // The units below are chosen for positive values, so a negative one is shortened by its size and
  // gets its sign back here.
  if (v < 0) return "-" + shortNumber(-v);
  auto scaled = [](std::int64_t n, std::int64_t unit, const char* suffix) {
    std::string s = num(static_cast<double>(n) / static_cast<double>(unit));
    // Whole multiples lose their decimal: 2000 becomes "2.0", then "2", then "2k", while 1200
    // stays "1.2k".
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s + suffix;
  };
  // The larger unit is tested first, otherwise millions would come out as thousands.
  if (v >= 1000000) return scaled(v, 1000000, "M");
  if (v >= 1000) return scaled(v, 1000, "k");
  return str(v);
}

// The step for values up to `span`: 1, 2 or 5 times a power of ten, about four lines.
std::int64_t niceStep(std::int64_t span) {
  // A quarter of the span, rounded up, is the smallest step that needs no more than four steps for
  // it. The minimum of 1 keeps the grid on whole numbers for small spans.
  std::int64_t raw = std::max<std::int64_t>(1, (span + 3) / 4);
  for (std::int64_t mag = 1;; mag *= 10) {
    // Tries 1, 2, 5, 10, 20, 50 and so on, and takes the first that is large enough. A span of 130
    // gives raw = 133 / 4 = 33 and so a step of 50.
    for (std::int64_t m : {1, 2, 5}) {
      if (m * mag >= raw) return m * mag;
    }
  }
}

// Values from `low` (0 or below) to `high` on the plot's height, on whole steps.
struct Scale {
  // low and high are whole multiples of step with low <= 0 <= high and low < high. frame walks
  // from one to the other by step, and alignScales divides by it without a remainder.
  std::int64_t step = 1, low = 0, high = 1;
  Scale(std::int64_t lo, std::int64_t hi) {
    // Clamping both ends to zero keeps the zero line on the scale, which the bars need as their
    // base.
    lo = std::min<std::int64_t>(lo, 0);
    hi = std::max<std::int64_t>(hi, 0);
    step = niceStep(std::max<std::int64_t>(1, hi - lo));
    // Rounds outward to whole steps. From -3 to 12 the span is 15 and the step 5, so low becomes
    // -((3 + 4) / 5) * 5 = -5 and high (12 + 4) / 5 * 5 = 15.
    low = -((-lo + step - 1) / step) * step;
    // When the values are all zero, low and the rounded high are both 0; the extra step makes high
    // 1, so that y() does not divide by zero.
    high = std::max<std::int64_t>(low + step, (hi + step - 1) / step * step);
  }
  // SVG's y grows downwards, so low lies at kPlotBottom and high at kPlotTop. The parameter is a
  // double, but callers pass whole counts.
  double y(double v) const {
    return kPlotBottom - (v - static_cast<double>(low)) * kPlotHeight / static_cast<double>(high - low);
  }
};

// Two scales of one chart on the same grid: as many steps below and above zero each.
void alignScales(Scale& a, Scale& b) {
  // Takes the larger number of steps on either side of zero. With a at 0..15 by 5 and b at 0..400
  // by 100, that is 4 steps above, so a grows to 0..20 and each grid line carries a round value on
  // both scales.
  const std::int64_t below = std::max(-a.low / a.step, -b.low / b.step);
  const std::int64_t above = std::max(a.high / a.step, b.high / b.step);
  // Both counts are worked out before this loop, since it overwrites the limits they come from.
  // Each scale keeps its own step; only its range grows, so values that fitted before still fit.
  for (Scale* s : {&a, &b}) {
    s->low = -below * s->step;
    s->high = above * s->step;
  }
}

// Hour 0 lies at 40 and hour 48 at 664. Fractions are allowed: minute 90 is hour 1.5, at 59.5.
double xOfHour(double hour) { return kLeft + hour * kHourWidth; }
double xOfMinute(double minute) { return xOfHour(minute / 60.0); }

// The content goes in unchanged, so the caller escapes it; that is why labels in this code spell
// "S&amp;P". An empty anchor or class leaves the attribute out, and the text then starts at x.
std::string text(double x, double y, std::string_view anchor, std::string_view cls, const std::string& content) {
  std::string out = "<text";
  if (!cls.empty()) out.append(" class=\"").append(cls).append("\"");
  out += " x=\"" + num(x) + "\" y=\"" + num(y) + "\"";
  if (!anchor.empty()) out.append(" text-anchor=\"").append(anchor).append("\"");
  out += ">" + content + "</text>";
  return out;
}

std::string line(std::string_view cls, double x1, double y1, double x2, double y2) {
  std::string out = "<line class=\"";
  out.append(cls);
  out += "\" x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + "\"/>";
  return out;
}

// Leaves the svg element open: the chart function that calls it appends the closing tag after its
// last shape. The label lands inside a quoted attribute and has to be escaped already.
void openChart(std::string& out, std::string_view cls, std::string_view label) {
  out += "<svg class=\"chart ";
  out += cls;
  out += "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) + "\" role=\"img\" aria-label=\"";
  out += label;
  out += "\">";
}

// Grid lines and the scale's labels on the left (and a second scale's on the right); the
// hour ticks, the day names and the day boundary.
void frame(std::string& out, const Scale& s, const PeriodClock& clock, bool shortLabels, const Scale* right = nullptr) {
  // The end value is included because high is a whole number of steps above low. Zero gets the
  // stronger line only when the scale goes below it; otherwise it coincides with the bottom axis
  // drawn at the end.
  for (std::int64_t v = s.low; v <= s.high; v += s.step) {
    const double y = s.y(static_cast<double>(v));
    out += line(v == 0 && s.low < 0 ? "zero" : "grid", kLeft, y, kPlotRight, y);
    out += text(kLeft - 4, y + 3, "end", "", shortLabels ? shortNumber(v) : str(v));
  }
  // The second scale gets labels but no lines of its own. They sit on the left scale's grid lines
  // only because the chart has called alignScales on the two before.
  if (right) {
    for (std::int64_t v = right->low; v <= right->high; v += right->step) {
      out += text(kPlotRight + 4, right->y(static_cast<double>(v)) + 3, "start", "", shortNumber(v));
    }
  }
  for (int h = 0; h <= kPeriodHours; h += 3) {
    out += line("axis", xOfHour(h), kPlotBottom, xOfHour(h), kPlotBottom + 4);
    // Hour 48 closes the axis with a tick but gets no label, as no column starts there. The period
    // starts at a day's beginning, so h % 24 is the UTC hour.
    if (h < kPeriodHours) {
      char hh[8];
      std::snprintf(hh, sizeof hh, "%02d", h % 24);
      out += text(xOfHour(h), kPlotBottom + 13, "middle", "", hh);
    }
  }
  // Each day name is centred under its 24 columns, at hours 12 and 36.
  for (int d = 0; d < kPeriodHours / 24; ++d) {
    out += text(xOfHour(d * 24 + 12), kPlotBottom + 25, "middle", "day", clock.day(d * 24 * 60) + " (UTC)");
  }
  // The axes come after the grid, because SVG paints later shapes over earlier ones.
  out += line("axis", xOfHour(24), kPlotTop, xOfHour(24), kPlotBottom);
  out += line("axis", kLeft, kPlotBottom, kPlotRight, kPlotBottom);
}

// A legend entry at the top of a chart: a square in `cls` and its text.
void key(std::string& out, double& x, std::string_view cls, const std::string& label) {
  out += "<rect class=\"";
  out += cls;
  out += "\" x=\"" + num(x) + "\" y=\"6\" width=\"9\" height=\"9\"/>";
  out += text(x + 12, 14, "", "", label);
  // Moves x on for the next entry, so a chart passes the same variable to its calls in a row. The
  // width is an estimate of 5.6 units a byte: "run 120" takes 22 + 7 * 5.6 = 61.2. Escaped
  // characters count at their written length, which only widens the gap.
  x += 22 + 5.6 * static_cast<double>(label.size());
}

// Takes the two ends in either order. SVG does not draw a rectangle with a negative height, so the
// smaller y becomes the top and the distance the height; bars below zero rely on this. The title
// is shown as a tooltip and is written unescaped.
void bar(std::string& out, std::string_view cls, double x, double width, double y0, double y1, const std::string& title) {
  out += "<rect class=\"bar ";
  out += cls;
  out += "\" x=\"" + num(x) + "\" y=\"" + num(std::min(y0, y1)) + "\" width=\"" + num(width) + "\" height=\"" +
         num(std::fabs(y0 - y1)) + "\"><title>" + title + "</title></rect>";
}

// A bar's value, printed above it (below it for a value under zero).
void barValue(std::string& out, int hour, double y, std::int64_t v) {
  // y is the bar's far end, not its base. A negative value needs 7 units instead of 2, because the
  // text is placed by its baseline and would otherwise overlap the bar.
  out += text(xOfHour(hour + 0.5), v < 0 ? y + 7 : y - 2, "middle", "val", str(v));
}

std::string bandClass(int band) {
  std::string cls = "b";
  cls += str(band);
  return cls;
}

// The index is not checked here, so the caller has to pass one from 0 to kBandCount - 1.
std::string bandName(int band) { return std::string(kBandTexts[static_cast<std::size_t>(band)]); }

// The day is that of the hour's start. Chart tooltips begin with this text and add what was
// counted.
std::string hourTitle(const PeriodClock& clock, int hour) {
  return clock.day(hour * 60) + " " + PeriodClock::time(hour * 60) + "–" + PeriodClock::time((hour + 1) * 60) + " UTC";
}

// "Sat 14:10"
std::string shortWhen(const PeriodClock& clock, std::int64_t minute) {
  // The first three characters of "Sat 25 May" are the weekday, which is enough within a period of
  // two days.
  return clock.day(minute).substr(0, 3) + " " + PeriodClock::time(minute);
}

// Cuts "Sat 14:10" after six characters to "Sat 14".
std::string hourLabel(const PeriodClock& clock, int hour) { return shortWhen(clock, hour * 60).substr(0, 6); }

// ---- the charts ----

void rateChart(std::string& out, const LogFigures& f, const PeriodClock& clock) {
  std::int64_t max = 0;
  // The bands are stacked, so the highest hourly total sets the scale, not the highest single
  // band.
  for (const auto& h : f.hours) max = std::max<std::int64_t>(max, h.qsos());
  Scale s(0, max);
  openChart(out, "rate", "QSOs per hour by band, run and S&amp;P");
  frame(out, s, clock, false);
  double kx = kLeft;
  for (int b = 0; b < kBandCount; ++b) key(out, kx, bandClass(b), bandName(b) + " MHz");
  key(out, kx, "run", "run " + str(f.run));
  key(out, kx, "sp", "S&amp;P " + str(f.searchAndPounce));
  // Each hour: the bar by band, and beside it a thin one of run below S&P.
  constexpr double kBandBar = 8, kModeBar = 3;
  for (int h = 0; h < kPeriodHours; ++h) {
    const HourFigures& hf = f.hours[static_cast<std::size_t>(h)];
    if (hf.qsos() == 0) continue;
    // Centres the pair of bars in its column: 13 - 8 - 3 - 1 leaves 1 unit, half of it on each
    // side. The 1 is the gap between the two bars, added again in mx.
    const double x = xOfHour(h) + (kHourWidth - kBandBar - kModeBar - 1) / 2;
    // The height already stacked in this hour. With 5 QSOs on one band and 3 on the next, the
    // segments run from 0 to 5 and from 5 to 8.
    std::int64_t below = 0;
    for (int b = 0; b < kBandCount; ++b) {
      const std::int32_t n = hf.bands[static_cast<std::size_t>(b)];
      if (n == 0) continue;
      bar(out, bandClass(b), x, kBandBar, s.y(static_cast<double>(below)), s.y(static_cast<double>(below + n)),
          hourTitle(clock, h) + ", " + bandName(b) + " MHz: " + str(n) + " QSOs");
      below += n;
    }
    const double mx = x + kBandBar + 1;
    // Run starts at zero and S&P continues from its top up to the hour's total, so this thin bar
    // ends level with the stacked bands beside it.
    if (hf.run > 0) bar(out, "run", mx, kModeBar, s.y(0), s.y(hf.run), hourTitle(clock, h) + ": " + str(hf.run) + " run");
    if (hf.searchAndPounce > 0) {
      bar(out, "sp", mx, kModeBar, s.y(hf.run), s.y(hf.qsos()),
          hourTitle(clock, h) + ": " + str(hf.searchAndPounce) + " S&amp;P");
    }
    barValue(out, h, s.y(hf.qsos()), hf.qsos());
  }
  out += "</svg>";
}

// A step line through the points (minute, value) of the period: flat between them, up at
// each; it starts at 0 at the first point.
std::string stepPoints(const std::vector<std::pair<std::int64_t, std::int64_t>>& points, const Scale& s) {
  // Every point inside the period adds two corners at the same x, first at the old value and then
  // at the new one. Value 10 at minute 60 and 25 at minute 120 give x 53 at the heights of 0 and
  // 10, then x 66 at those of 10 and 25. The points have to be in time order, or the line would
  // run backwards.
  std::string pts;
  std::int64_t prev = 0;
  for (const auto& [minute, value] : points) {
    // A point outside the period is skipped without touching prev, so the next step still starts
    // from the last value drawn. With no point left the result is empty, and the callers then
    // write no polyline.
    if (minute < 0 || minute >= kPeriodMinutes) continue;
    const std::string x = num(xOfMinute(static_cast<double>(minute)));
    if (!pts.empty()) pts += ' ';
    pts += x + "," + num(s.y(static_cast<double>(prev))) + " " + x + "," + num(s.y(static_cast<double>(value)));
    prev = value;
  }
  return pts;
}

// Brings the score into the pairs stepPoints takes. prefixSteps does the same from the same
// scoreLine, so both lines step at the same minutes.
std::vector<std::pair<std::int64_t, std::int64_t>> scoreSteps(const LogFigures& f) {
  std::vector<std::pair<std::int64_t, std::int64_t>> v;
  v.reserve(f.scoreLine.size());
  for (const auto& p : f.scoreLine) v.emplace_back(p.minute, p.score);
  return v;
}

std::vector<std::pair<std::int64_t, std::int64_t>> prefixSteps(const LogFigures& f) {
  std::vector<std::pair<std::int64_t, std::int64_t>> v;
  v.reserve(f.scoreLine.size());
  for (const auto& p : f.scoreLine) v.emplace_back(p.minute, p.prefixes);
  return v;
}

// A line's last value, written at its end.
void endValue(std::string& out, const LogFigures& f, const Scale& s, std::int64_t value) {
  // Without a counted QSO there is no line to label, and back() on an empty vector would be
  // undefined.
  if (f.scoreLine.empty()) return;
  const double x = xOfMinute(static_cast<double>(f.scoreLine.back().minute));
  // Past x 621, about hour 44.7, the number is anchored at its end and grows to the left, so it
  // stays off the right scale's labels. The value has to be the line's last one, or the number
  // floats away from it.
  out += text(std::min(x + 3, kPlotRight - 2), s.y(static_cast<double>(value)) - 3, x + 3 > kPlotRight - 40 ? "end" : "start",
              "end", str(value));
}

void prefixChart(std::string& out, const LogFigures& f, const PeriodClock& clock) {
  std::int64_t max = 0;
  for (const auto& h : f.hours) max = std::max<std::int64_t>(max, h.newPrefixes);
  Scale s(0, max);
  // Totals are far larger than the hourly counts, so they get a scale of their own on the right.
  // It is aligned before frame runs, as the grid, the bars and the line all use the adjusted
  // ranges.
  Scale total(0, f.counted.prefixes);
  alignScales(s, total);
  openChart(out, "prefixes", "new prefixes per hour and the prefixes worked");
  frame(out, s, clock, false, &total);
  double kx = kLeft;
  key(out, kx, "px", "new prefixes in the hour");
  key(out, kx, "key-px", "prefixes worked (right scale) " + str(f.counted.prefixes));
  for (int h = 0; h < kPeriodHours; ++h) {
    const std::int32_t n = f.hours[static_cast<std::size_t>(h)].newPrefixes;
    if (n == 0) continue;
    bar(out, "px", xOfHour(h) + (kHourWidth - kBarWidth) / 2, kBarWidth, s.y(0), s.y(n),
        hourTitle(clock, h) + ": " + str(n) + " new prefixes");
    barValue(out, h, s.y(n), n);
  }
  // Drawn on the total scale, not on the one of the bars, and after the bars so that the line
  // stays visible over them.
  const std::string pts = stepPoints(prefixSteps(f), total);
  if (!pts.empty()) out += "<polyline class=\"line pxline\" points=\"" + pts + "\"/>";
  endValue(out, f, total, f.counted.prefixes);
  out += "</svg>";
}

void scoreChart(std::string& out, const ReportPage& page, const PeriodClock& clock) {
  const LogFigures& own = *page.own;
  // Both logs share one scale, set by the higher final score, so the heights of the two lines can
  // be compared directly.
  std::int64_t max = own.counted.score;
  if (page.other) max = std::max(max, page.other->counted.score);
  Scale s(0, max);
  openChart(out, "score", "score over time");
  frame(out, s, clock, true);
  double kx = kLeft;
  key(out, kx, "key-own", htmlText(page.call) + " " + str(own.counted.score));
  if (page.other) {
    // The other log's minutes count from its own period's start. Both lines therefore begin at the
    // same left edge even when the logs are from different weekends, and the legend says so.
    key(out, kx, "key-other",
        htmlText(page.otherName) + " (" + htmlText(page.other->call) + ") " + str(page.other->counted.score) +
            ", hours of its own period");
    // The other line is written before the page's own, which is then painted on top where they
    // cross.
    const std::string pts = stepPoints(scoreSteps(*page.other), s);
    if (!pts.empty()) out += "<polyline class=\"line other\" points=\"" + pts + "\"/>";
    endValue(out, *page.other, s, page.other->counted.score);
  }
  // Where a single operator's limit was reached.
  if (own.limitReached) {
    // limitReached is a minute of the period, so it goes on the same axis as the score steps. The
    // label ends 2 units left of the line, and whole hours are enough for it: 2160 minutes print
    // as 36.
    const double x = xOfMinute(static_cast<double>(*own.limitReached));
    out += line("limit", x, kPlotTop, x, kPlotBottom);
    out += text(x - 2, kPlotTop + 8, "end", "val", str(own.limitMinutes / 60) + " h limit");
  }
  const std::string pts = stepPoints(scoreSteps(own), s);
  if (!pts.empty()) out += "<polyline class=\"line own\" points=\"" + pts + "\"/>";
  endValue(out, own, s, own.counted.score);
  out += "</svg>";
}

// The running counts at the end of each hour.
struct Running {
  std::array<std::int64_t, kPeriodHours> qsos{}, prefixes{};
};

Running running(const LogFigures& f) {
  Running r;
  std::int64_t q = 0, p = 0;
  for (int h = 0; h < kPeriodHours; ++h) {
    // Adds up the counted QSOs, not all that were made, so dupes do not put a log ahead. Hours
    // with 3, 0 and 4 counted QSOs give 3, 3 and 7. The rate sheet's running total uses qsos()
    // instead and can be higher.
    q += f.hours[static_cast<std::size_t>(h)].counted;
    p += f.hours[static_cast<std::size_t>(h)].newPrefixes;
    r.qsos[static_cast<std::size_t>(h)] = q;
    r.prefixes[static_cast<std::size_t>(h)] = p;
  }
  return r;
}

void comparisonChart(std::string& out, const ReportPage& page, const PeriodClock& clock) {
  const Running own = running(*page.own), other = running(*page.other);
  // Starting at 0 keeps the zero line in the range even if one log leads throughout. page.other is
  // dereferenced without a test; reportPage calls this only when it is set.
  std::int64_t lo = 0, hi = 0, plo = 0, phi = 0;
  for (std::size_t h = 0; h < kPeriodHours; ++h) {
    lo = std::min(lo, own.qsos[h] - other.qsos[h]);
    hi = std::max(hi, own.qsos[h] - other.qsos[h]);
    plo = std::min(plo, own.prefixes[h] - other.prefixes[h]);
    phi = std::max(phi, own.prefixes[h] - other.prefixes[h]);
  }
  Scale s(lo, hi), px(plo, phi);
  // QSOs and prefixes may be ahead on one scale and behind on the other. Aligning gives them a
  // common zero line, so above it means ahead for the bars and the line alike.
  alignScales(s, px);
  openChart(out, "compare", "the running difference to the other log");
  frame(out, s, clock, false, &px);
  double kx = kLeft;
  key(out, kx, "ahead", "QSOs ahead");
  key(out, kx, "behind", "QSOs behind");
  key(out, kx, "key-px", "prefixes ahead (right scale)");
  std::string pts;
  for (int h = 0; h < kPeriodHours; ++h) {
    const auto i = static_cast<std::size_t>(h);
    const std::int64_t d = own.qsos[i] - other.qsos[i];
    if (d != 0) {
      bar(out, d > 0 ? "ahead" : "behind", xOfHour(h) + (kHourWidth - kBarWidth) / 2, kBarWidth, s.y(0),
          s.y(static_cast<double>(d)), hourTitle(clock, h) + ": " + signedNumber(d) + " QSOs");
      // Numbering every second hour gives a number the width of two columns. Hour 47 is among
      // them, so the final difference is printed unless it is zero.
      if (h % 2 == 1 || h == kPeriodHours - 1) barValue(out, h, s.y(static_cast<double>(d)), d);
    }
    if (!pts.empty()) pts += ' ';
    // The running counts are those at an hour's end, so the point lies on the column's right edge,
    // xOfHour(h + 1).
    pts += num(xOfHour(h + 1)) + "," + num(px.y(static_cast<double>(own.prefixes[i] - other.prefixes[i])));
  }
  // The line is started by hand at hour 0 with a difference of 0, as the loop's first point is
  // already the end of the first hour.
  out += "<polyline class=\"line pxline\" points=\"" + num(xOfHour(0)) + "," + num(px.y(0)) + " " + pts + "\"/>";
  out += "</svg>";
}

// ---- the summary ----

void tile(std::string& out, std::string_view k, const std::string& v, const std::string& detail = {}, bool warn = false) {
  // The value and the detail are written as markup, so callers escape what they pass. An empty
  // detail leaves out its line.
  out += warn ? "<div class=\"tile warn\"><div class=\"k\">" : "<div class=\"tile\"><div class=\"k\">";
  out += k;
  out += "</div><div class=\"v\">" + v + "</div>";
  if (!detail.empty()) out += "<div class=\"d\">" + detail + "</div>";
  out += "</div>";
}

std::string rateDetail(const BestRate& r, const PeriodClock& clock) {
  // With no QSO there is no window to name; the empty text makes tile drop the detail line.
  if (r.qsos == 0) return {};
  return str(r.qsos) + " QSOs from " + shortWhen(clock, r.startMinute);
}

// Projects the window's count to an hour: 25 QSOs in 10 minutes are 150/h. Both windows in use, 10
// and 60 minutes, divide 60, so nothing is lost to rounding.
std::string perHour(const BestRate& r, int windowMinutes) { return str(r.qsos * 60 / windowMinutes) + "/h"; }

// Exactly the limit is still within it. The tile, the notes and the operating section all ask
// here, so they cannot contradict one another.
bool overLimit(const LogFigures& f) { return f.limited && f.operatingMinutes > f.limitMinutes; }

void summary(std::string& out, const ReportPage& page, const PeriodClock& clock) {
  const LogFigures& f = *page.own;
  // This section is left open on purpose: the notes belong inside it, and reportPage closes it
  // after writing them.
  out += "<section><div class=\"tiles\">";
  tile(out, "Contest", "CQ-WPX-" + page.mode);
  tile(out, "QSOs", str(f.counted.qsos), "counted; " + str(f.inPeriod) + " in the period");
  tile(out, "Points", str(f.counted.points));
  tile(out, "Prefixes", str(f.counted.prefixes));
  tile(out, "Score", str(f.counted.score), "as the log checker counts it");
  tile(out, "Claimed score", str(f.claimed.score), str(f.claimed.qsos) + " QSOs, " + str(f.claimed.prefixes) + " prefixes");
  std::string limit;
  if (f.limited) {
    limit = overLimit(f) ? "over the " + str(f.limitMinutes / 60) + " h limit by " + durationText(f.operatingMinutes - f.limitMinutes)
                         : "within the " + str(f.limitMinutes / 60) + " h limit";
  } else {
    limit = "no limit (multi-operator)";
  }
  tile(out, "Operating time", durationText(f.operatingMinutes), limit, overLimit(f));
  // The 60 minutes are spelled out in this text and do not follow kOffTimeMinutes; a change of the
  // constant has to be made here and in the operating section too.
  tile(out, "Off times", str(static_cast<std::int64_t>(f.offTimes.size())), "gaps of 60 min or more");
  // Both shares are of the QSOs in the period, dupes included, not of the counted ones.
  tile(out, "Run / S&amp;P", percent(f.run, f.inPeriod) + " / " + percent(f.searchAndPounce, f.inPeriod),
       str(f.run) + " run, " + str(f.searchAndPounce) + " S&amp;P");
  tile(out, "Best 10 min", perHour(f.best10, kBest10Minutes), rateDetail(f.best10, clock));
  tile(out, "Best 60 min", perHour(f.best60, kBest60Minutes), rateDetail(f.best60, clock));
  tile(out, "Dupes", str(f.dupes.count), "0 points", f.dupes.count > 0);
  out += "</div>";
}

std::string qsosText(std::int64_t n) { return n == 1 ? "1 QSO" : str(n) + " QSOs"; }

// "1 QSO is", "3 QSOs are"
std::string qsosAre(std::int64_t n) { return qsosText(n) + (n == 1 ? " is" : " are"); }

std::string recordsText(std::int64_t n) { return n == 1 ? "1 record" : str(n) + " records"; }

// The notes under the summary: what the log checker will not count, and why.
void notes(std::string& out, const ReportPage& page, const PeriodClock& clock) {
  const LogFigures& f = *page.own;
  // The notes are collected first, so that a log with nothing to remark on gets no empty list.
  std::vector<std::string> items;
  // limitReached is tested as well because the text dereferences it.
  if (overLimit(f) && f.limitReached) {
    items.push_back("<li class=\"warn\">Operating time " + durationText(f.operatingMinutes) + " is over the " +
                    str(f.limitMinutes / 60) + " h limit of a single operator: the limit was reached " +
                    clock.when(*f.limitReached) + "; the " + qsosText(f.overLimit.count) +
                    " after it are not counted (listed under Checks).</li>");
  }
  if (f.outOfPeriod.count > 0) {
    items.push_back("<li class=\"warn\">" + qsosAre(f.outOfPeriod.count) +
                    " outside the contest period: not counted (listed under Checks).</li>");
  }
  if (f.dupes.count > 0) {
    items.push_back("<li>" + qsosAre(f.dupes.count) + (f.dupes.count == 1 ? " a dupe" : " dupes") +
                    " (the same call on the same band): 0 points (listed under Checks).</li>");
  }
  // Damaged records and a torn end share one note, joined by "and" when both occur, since the same
  // consequence applies to both: "2 records damaged (...) and a torn last record of 7 bytes: not
  // drawn ...".
  if (f.damagedCount > 0 || f.tornBytes > 0) {
    std::string t = "<li class=\"warn\">";
    if (f.damagedCount > 0) t += recordsText(f.damagedCount) + " damaged (a date, time or band the logger cannot have written)";
    if (f.damagedCount > 0 && f.tornBytes > 0) t += " and ";
    if (f.tornBytes > 0) t += "a torn last record of " + str(static_cast<std::int64_t>(f.tornBytes)) + " bytes";
    t += ": not drawn and not counted, in the claimed score neither (as zum and zumcbr count them).</li>";
    items.push_back(t);
  }
  // The difference is claimed minus counted, so 1000 claimed against 900 counted reads "+100".
  if (f.claimed.score != f.counted.score) {
    items.push_back("<li>The claimed score " + str(f.claimed.score) + " (zumcbr's and zum's: every record that is not damaged) is " +
                    signedNumber(f.claimed.score - f.counted.score) + " from the score the log checker will count, " +
                    str(f.counted.score) + ".</li>");
  }
  if (items.empty()) return;
  out += "<ul class=\"notes\">";
  for (const auto& i : items) out += i;
  out += "</ul>";
}

void closeSection(std::string& out) { out += "</section>\n"; }

// ---- the tables ----

void bandTable(std::string& out, const LogFigures& f) {
  out += "<h3>Bands</h3><table class=\"bands\"><tr><th>MHz</th><th>QSOs</th><th>Dupes</th><th>Points</th><th>Prefixes</th>";
  for (std::size_t c = 0; c < kContinentCount; ++c) {
    out += "<th title=\"" + std::string(kContinentNames[c]) + "\">" + std::string(kContinentCodes[c]) + "</th>";
  }
  out += "</tr>";
  // Summed from the rows as they are written, so the last row agrees with the columns above it.
  // The comparison table takes its totals from the counted tally instead.
  BandFigures total;
  // Band rows and the total go through one function, which keeps their columns in step with the
  // heading. cls is a whole attribute with its leading space, or empty.
  auto row = [&](const std::string& cls, const std::string& name, const BandFigures& b) {
    out += "<tr" + cls + "><td>" + name + "</td><td>" + str(b.qsos) + "</td><td>" + str(b.dupes) + "</td><td>" + str(b.points) +
           "</td><td>" + str(b.prefixes) + "</td>";
    for (auto n : b.continentQsos) out += "<td>" + str(n) + "</td>";
    out += "</tr>";
  };
  for (std::size_t b = 0; b < kBandCount; ++b) {
    const BandFigures& bf = f.bands[b];
    total.qsos += bf.qsos;
    total.dupes += bf.dupes;
    total.points += bf.points;
    total.prefixes += bf.prefixes;
    for (std::size_t c = 0; c < kContinentCount; ++c) total.continentQsos[c] += bf.continentQsos[c];
    row("", bandName(static_cast<int>(b)), bf);
  }
  row(" class=\"total\"", "Total", total);
  out += "</table>";
}

// The hour by band, with the hour's total, run and S&P, the running QSO total and the
// running prefix count; a total for each day and the whole period.
void rateSheet(std::string& out, const LogFigures& f, const PeriodClock& clock) {
  out += "<section class=\"sheet rates\"><h2>Rate sheet</h2><table class=\"ratesheet\"><tr><th>UTC</th>";
  for (int b = 0; b < kBandCount; ++b) out += "<th>" + bandName(b) + "</th>";
  out += "<th>QSOs</th><th>Run</th><th>S&amp;P</th><th>Σ QSOs</th><th>Σ prefixes</th></tr>";
  HourFigures day, all;
  // Adds only what cells prints. The counted and newPrefixes fields of day and all stay 0; the
  // running columns come from total and prefixes.
  auto add = [](HourFigures& sum, const HourFigures& h) {
    for (std::size_t b = 0; b < kBandCount; ++b) sum.bands[b] += h.bands[b];
    sum.run += h.run;
    sum.searchAndPounce += h.searchAndPounce;
  };
  auto cells = [&](const HourFigures& h) {
    std::string c;
    for (auto n : h.bands) c += "<td>" + str(n) + "</td>";
    return c + "<td>" + str(h.qsos()) + "</td><td>" + str(h.run) + "</td><td>" + str(h.searchAndPounce) + "</td>";
  };
  std::int64_t total = 0, prefixes = 0;
  for (int h = 0; h < kPeriodHours; ++h) {
    const HourFigures& hf = f.hours[static_cast<std::size_t>(h)];
    // Counts every QSO made in the hour, including those that bring no points, to match the band
    // columns of the same row.
    total += hf.qsos();
    prefixes += hf.newPrefixes;
    add(day, hf);
    add(all, hf);
    out += "<tr><td>" + hourLabel(clock, h) + "</td>" + cells(hf) + "<td>" + str(total) + "</td><td>" + str(prefixes) +
           "</td></tr>";
    // Hours 23 and 47 end a day. h * 60 still lies in the day just finished, so the row gets the
    // right name, and day is cleared afterwards for the next 24 hours. The running totals are not
    // cleared.
    if (h % 24 == 23) {
      out += "<tr class=\"total\"><td>" + clock.day(h * 60) + "</td>" + cells(day) + "<td>" + str(total) + "</td><td>" +
             str(prefixes) + "</td></tr>";
      day = HourFigures{};
    }
  }
  out += "<tr class=\"total\"><td>48 hours</td>" + cells(all) + "<td>" + str(total) + "</td><td>" + str(prefixes) +
         "</td></tr></table>";
  bandTable(out, f);
  closeSection(out);
}

void operatingSection(std::string& out, const LogFigures& f, const PeriodClock& clock) {
  out += "<section class=\"sheet operating\"><h2>Operating time</h2><p>";
  // With no QSO in the period, firstMinute and lastMinute are just their initial 0 and would read
  // as real times. This early way out has to close the section itself.
  if (f.inPeriod == 0) {
    out += "No QSO in the period.</p>";
    closeSection(out);
    return;
  }
  out += "From the first QSO, " + clock.when(f.firstMinute) + ", to the last, " + clock.when(f.lastMinute) + ": " +
         durationText(f.operatingMinutes) + " of operating time, ";
  std::int64_t off = 0;
  // Sums the length of the gaps: from 400 to 520 and from 900 to 1000 makes 220 minutes, printed
  // as "3 h 40 min".
  for (const auto& o : f.offTimes) off += o.end - o.start;
  out += str(static_cast<std::int64_t>(f.offTimes.size())) + " off times of " + durationText(off) +
         " (every gap of 60 minutes or more between two QSOs).";
  if (f.limited) {
    out += " A single operator may operate " + str(f.limitMinutes / 60) + " of the 48 hours";
    // The same pair of conditions as in the notes, so the page tells one story about the limit.
    if (f.limitReached && overLimit(f)) {
      out += ": the limit was reached " + clock.when(*f.limitReached) + ", and the " + qsosText(f.overLimit.count) +
             " logged after it are not counted.";
    } else {
      out += ": this log is within it.";
    }
  }
  out += "</p>";
  if (!f.offTimes.empty()) {
    out += "<table class=\"offtimes\"><tr><th>Off time</th><th class=\"l\">from (last QSO before)</th><th class=\"l\">to (first QSO after)</th><th>length</th></tr>";
    for (std::size_t i = 0; i < f.offTimes.size(); ++i) {
      const OffTime& o = f.offTimes[i];
      out += "<tr><td>" + str(static_cast<std::int64_t>(i + 1)) + "</td><td class=\"l\">" + clock.when(o.start) +
             "</td><td class=\"l\">" + clock.when(o.end) + "</td><td>" + durationText(o.end - o.start) + "</td></tr>";
    }
    out += "</table>";
  }
  closeSection(out);
}

void prefixSection(std::string& out, const LogFigures& f, const PeriodClock& clock) {
  out += "<section class=\"sheet multipliers\"><h2>Prefixes</h2><p>" + str(f.counted.prefixes) +
         " prefixes, each with the time it was first worked (UTC) and its band.</p><ol class=\"prefixes\">";
  // The list keeps the order in which the prefixes were first worked; it is not sorted by name.
  for (const FirstPrefix& p : f.prefixes) {
    out += "<li><b>" + htmlText(p.prefix) + "</b> " + shortWhen(clock, p.minute) + " " + bandName(p.band) + "</li>";
  }
  out += "</ol>";
  closeSection(out);
}

void qsoTable(std::string& out, const std::string& heading, const std::string& explanation, const QsoList& list,
              const PeriodClock& clock, bool withFirst) {
  // An empty list writes nothing, not even its heading, so checksSection can call this for each
  // kind without asking first.
  if (list.count == 0) return;
  out += "<h3>" + heading + ": " + str(list.count) + "</h3><p>" + explanation + "</p><table class=\"qsos\"><tr><th class=\"l\">UTC</th><th>MHz</th><th class=\"l\">Call</th><th>Serial</th>";
  if (withFirst) out += "<th class=\"l\">first worked</th>";
  out += "</tr>";
  for (const ListedQso& q : list.listed) {
    out += "<tr><td class=\"l\">" + clock.when(q.minute) + "</td><td>" + bandName(q.band) + "</td><td class=\"l\">" +
           htmlText(q.call) + "</td><td>" + str(q.serial) + "</td>";
    // firstMinute carries a meaning only for dupes; for the other lists it would print the
    // period's start.
    if (withFirst) out += "<td class=\"l\">" + clock.when(q.firstMinute) + "</td>";
    out += "</tr>";
  }
  out += "</table>";
  // The list stops at kListedQsos while count goes on: 250 dupes show 200 rows and "and 50 more."
  if (list.count > static_cast<std::int32_t>(list.listed.size())) {
    out += "<p>and " + str(list.count - static_cast<std::int32_t>(list.listed.size())) + " more.</p>";
  }
}

void damagedTable(std::string& out, const LogFigures& f, const std::string& logName) {
  // A torn end alone is enough for the table; the paragraph then says that 0 of the records are
  // damaged, and the list holds only the torn one.
  if (f.damagedCount == 0 && f.tornBytes == 0) return;
  out += "<h3>Records skipped in " + htmlText(logName) + "</h3><p>" + str(f.damagedCount) + " of the " +
         str(static_cast<std::int64_t>(f.records)) +
         " records have a date, time or band the logger cannot have written; they are not drawn and not counted, in "
         "the claimed score neither (as zum and zumcbr count them).</p><ul>";
  for (const DamagedRecord& d : f.damaged) {
    out += "<li>record " + str(static_cast<std::int64_t>(d.record)) + ", serial " + str(d.serial) + ": " + htmlText(d.damage) +
           "</li>";
  }
  if (f.damagedCount > static_cast<std::int32_t>(f.damaged.size())) {
    out += "<li>and " + str(f.damagedCount - static_cast<std::int32_t>(f.damaged.size())) + " more</li>";
  }
  if (f.tornBytes > 0) {
    // records counts whole records only, so the torn one comes directly after that number.
    out += "<li>a torn last record after record " + str(static_cast<std::int64_t>(f.records)) + ": " +
           str(static_cast<std::int64_t>(f.tornBytes)) + " of " + str(static_cast<std::int64_t>(kQsoRecordSize)) +
           " bytes (a write cut short), left out</li>";
  }
  out += "</ul>";
}

void checksSection(std::string& out, const ReportPage& page, const PeriodClock& clock) {
  const LogFigures& f = *page.own;
  // Damage in either log opens the section. Dupes, the limit and the period are checked for the
  // page's own log only; from the other log just its skipped records are listed.
  const bool damaged = f.damagedCount > 0 || f.tornBytes > 0 ||
                       (page.other && (page.other->damagedCount > 0 || page.other->tornBytes > 0));
  if (f.outOfPeriod.count == 0 && f.overLimit.count == 0 && f.dupes.count == 0 && !damaged) return;
  out += "<section class=\"sheet checks\"><h2>Checks</h2>";
  qsoTable(out, "Out of the contest period", "Logged outside the 48 hours from " + clock.when(0) + ": not counted.",
           f.outOfPeriod, clock, false);
  qsoTable(out, "Over the operating-time limit",
           f.limitReached ? "Logged after the limit of " + str(f.limitMinutes / 60) + " operating hours was reached, " +
                                clock.when(*f.limitReached) + ": not counted."
                          : std::string(),
           f.overLimit, clock, false);
  qsoTable(out, "Dupes", "The same call on the same band as a QSO counted before: 0 points, no prefix.", f.dupes, clock,
           true);
  damagedTable(out, f, page.logName);
  if (page.other) damagedTable(out, *page.other, page.otherName);
  closeSection(out);
}

std::string countryName(const CountryTable* countries, std::uint16_t country) {
  // Without a country file the name is empty, and the sentence that uses it shows empty brackets.
  if (!countries) return {};
  return std::string(trimmedText(countries->record(country).name.view()));
}

// Declared ahead because comparisonSection uses it before its definition.
std::string modeWarning(const ReportPage& page);

// Hour by hour and band by band, the counted QSOs and prefixes of both logs.
void comparisonSection(std::string& out, const ReportPage& page, const PeriodClock& clock) {
  const LogFigures& own = *page.own;
  const LogFigures& other = *page.other;
  // The other log's dates need a clock of their own. The hour labels in the table below use the
  // page's clock, so a row pairs the same hour of two periods, not the same moment.
  const PeriodClock otherClock{other.periodStart};
  out += "<section class=\"sheet comparison\"><h2>Compared with " + htmlText(page.otherName) + "</h2><p>" +
         htmlText(page.otherName) + " is scored as " + htmlText(other.call) + " (" +
         htmlText(countryName(page.otherCountries, other.homeCountry)) + "): score " + str(other.counted.score) +
         " as the log checker counts it, " + str(other.claimed.score) + " claimed; its period begins " +
         otherClock.when(0) + ". Hours are counted from the start of each log's own period.</p>" + modeWarning(page);
  const Running ro = running(own), rt = running(other);
  out += "<table class=\"compare\"><tr><th>hour</th><th>QSOs</th><th>other</th><th>new prefixes</th><th>other</th>"
         "<th>Σ QSOs</th><th>other</th><th>ahead</th><th>Σ prefixes</th><th>other</th><th>ahead</th></tr>";
  for (int h = 0; h < kPeriodHours; ++h) {
    const auto i = static_cast<std::size_t>(h);
    // The hourly columns show counted QSOs, so that they add up to the running totals from
    // running() in the same row.
    out += "<tr><td>" + hourLabel(clock, h) + "</td><td>" + str(own.hours[i].counted) + "</td><td>" + str(other.hours[i].counted) +
           "</td><td>" + str(own.hours[i].newPrefixes) + "</td><td>" + str(other.hours[i].newPrefixes) + "</td><td>" +
           str(ro.qsos[i]) + "</td><td>" + str(rt.qsos[i]) + "</td><td>" + signedNumber(ro.qsos[i] - rt.qsos[i]) +
           "</td><td>" + str(ro.prefixes[i]) + "</td><td>" + str(rt.prefixes[i]) + "</td><td>" +
           signedNumber(ro.prefixes[i] - rt.prefixes[i]) + "</td></tr>";
  }
  out += "</table><h3>By band</h3><table class=\"compare-bands\"><tr><th>MHz</th><th>QSOs</th><th>other</th><th>ahead</th>"
         "<th>Points</th><th>other</th><th>Prefixes</th><th>other</th><th>ahead</th></tr>";
  Tally a, b;
  for (std::size_t i = 0; i < kBandCount; ++i) {
    const BandFigures& x = own.bands[i];
    const BandFigures& y = other.bands[i];
    out += "<tr><td>" + bandName(static_cast<int>(i)) + "</td><td>" + str(x.qsos) + "</td><td>" + str(y.qsos) + "</td><td>" +
           signedNumber(x.qsos - y.qsos) + "</td><td>" + str(x.points) + "</td><td>" + str(y.points) + "</td><td>" +
           str(x.prefixes) + "</td><td>" + str(y.prefixes) + "</td><td>" + signedNumber(x.prefixes - y.prefixes) + "</td></tr>";
  }
  // The totals come from the counted tallies rather than from adding up the rows above.
  out += "<tr class=\"total\"><td>Total</td><td>" + str(own.counted.qsos) + "</td><td>" + str(other.counted.qsos) + "</td><td>" +
         signedNumber(own.counted.qsos - other.counted.qsos) + "</td><td>" + str(own.counted.points) + "</td><td>" +
         str(other.counted.points) + "</td><td>" + str(own.counted.prefixes) + "</td><td>" + str(other.counted.prefixes) +
         "</td><td>" + signedNumber(own.counted.prefixes - other.counted.prefixes) + "</td></tr></table>";
  closeSection(out);
}

std::string modeWarning(const ReportPage& page) {
  // Gives an empty text when there is nothing to warn of, so the callers append the result without
  // a test of their own. Below, a mode other than "CW" is called phone.
  if (!page.other || page.otherMode == page.mode) return {};
  auto name = [](const std::string& m) { return m == "CW" ? std::string("a CW log") : std::string("a phone log"); };
  return "<p class=\"warn modes\">" + htmlText(page.otherName) + " is " + name(page.otherMode) + ", " + htmlText(page.logName) +
         " " + name(page.mode) + ": the comparison is across modes.</p>";
}

// Bytes 1..4 of a UTF-8 sequence led by `lead`; 0 for a byte that leads none.
std::size_t utf8Length(unsigned char lead) {
  // C0, C1 and bytes above F4 lead no valid UTF-8 sequence, and 80 to BF occur only inside one;
  // these give 0. So does ASCII, which htmlText handles before it asks.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

// Makes text fit for an element's content as well as for a quoted attribute, as both kinds of
// quote are replaced. Its result must not be passed through again, or "&amp;" would become
// "&amp;amp;".
std::string htmlText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    // char may be signed, and then bytes from 80 up would be negative and pass the comparison with
    // 0x80 as ASCII.
    auto u = static_cast<unsigned char>(s[i]);
    if (u < 0x80) {
      switch (s[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        // Control characters, tabs and line breaks among them, show as a question mark, so the
        // reader sees that something stood there.
        default: out.push_back(u < 0x20 || u == 0x7F ? '?' : s[i]);
      }
      ++i;
      continue;
    }
    std::size_t n = utf8Length(u);
    // The length is tested first, and the loop below stops at the first byte that does not fit, so
    // a sequence cut off at the end does not read past the text.
    bool whole = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (whole) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // Writes the replacement character U+FFFD for this one byte and goes on with the next, so no
      // readable text is swallowed. E2 82 followed by "A" gives two replacement characters and
      // then the "A".
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string reportPage(const ReportPage& page) {
  // own has to be set; other may be null, and the comparison parts are then left out.
  const LogFigures& f = *page.own;
  const PeriodClock clock{f.periodStart};
  const std::string call = htmlText(page.call);
  std::string out;
  // Room for a typical page up front spares most of the regrowing while the sections append; a
  // longer page still grows as needed.
  out.reserve(128 * 1024);
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + call + " · CQ-WPX-" + page.mode + " · " +
         htmlText(page.logName) + "</title><style>" + kStyle + "</style></head><body>\n";
  out += "<header><h1>" + call + " · CQ WPX " + page.mode + "</h1><p class=\"sub\">" + htmlText(page.logName) +
         " · contest period " + clock.when(0) + " – " + clock.when(kPeriodMinutes - 1);
  if (f.inPeriod > 0) out += " · first QSO " + shortWhen(clock, f.firstMinute) + ", last " + shortWhen(clock, f.lastMinute);
  out += "</p></header>\n";
  summary(out, page, clock);
  notes(out, page, clock);
  // Closes the section that summary opened, now that the notes are inside it.
  closeSection(out);
  // Three cases: no whole record, only damaged ones, or something to draw. QSOs that all lie
  // outside the period still count as placed; the charts are then drawn empty, which Scale allows
  // for.
  if (f.records == 0) {
    out += "<p class=\"empty\">The log holds no QSO.</p>\n";
  } else if (f.placed == 0) {
    out += "<p class=\"empty\">No QSO can be drawn: every record of the log is damaged.</p>\n";
  } else {
    out += "<section class=\"chart\"><h2>QSOs per hour</h2>";
    rateChart(out, f, clock);
    out += "</section>\n<section class=\"chart\"><h2>Prefixes</h2>";
    prefixChart(out, f, clock);
    out += "</section>\n<section class=\"chart\"><h2>Score</h2>";
    scoreChart(out, page, clock);
    closeSection(out);
    if (page.other) {
      out += "<section class=\"chart\"><h2>Against " + htmlText(page.otherName) + ", hour by hour</h2>" + modeWarning(page);
      comparisonChart(out, page, clock);
      closeSection(out);
    }
    rateSheet(out, f, clock);
    if (page.other) comparisonSection(out, page, clock);
    operatingSection(out, f, clock);
    prefixSection(out, f, clock);
  }
  // Outside the branches above, so a log with nothing to draw still gets its damaged records and
  // torn end listed.
  checksSection(out, page, clock);
  out += "<footer>zumreport · the score as the log checker counts it, from the country file; the claimed score as "
         "zumcbr claims it</footer>\n</body></html>\n";
  return out;
}

}  // namespace zum
