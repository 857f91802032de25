#include "report/page.h"

#include <algorithm>
#include <cstdio>

namespace zum {

namespace {

using std::chrono::sys_days;

// The charts share one frame: 48 hour columns of 14 units on a 720-unit wide drawing that
// the page scales to its width.
constexpr double kWidth = 720, kLeft = 40, kHourWidth = 14, kBarWidth = 10;
constexpr double kPlotTop = 24, kPlotHeight = 130;
constexpr double kPlotBottom = kPlotTop + kPlotHeight;
constexpr double kHeight = kPlotBottom + 34;
constexpr double kPlotRight = kLeft + kChartHours * kHourWidth;
// Records skipped are listed on the page up to this many; the error output lists them all.
constexpr std::size_t kSkippedListed = 20;

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, kContinentCount> kContinentCodes = {"AS", "NA", "SA", "EU", "AF", "OC", "AN"};

const char* const kStyle =
    "*{box-sizing:border-box}"
    "body{font:14px/1.4 system-ui,sans-serif;color:#222;background:#fff;margin:0 auto;padding:16px;max-width:800px}"
    "h1{font-size:22px;margin:0}h2{font-size:15px;margin:18px 0 4px}"
    ".sub{color:#666;margin:2px 0 10px}"
    ".tiles{display:grid;grid-template-columns:repeat(4,1fr);gap:6px}"
    ".tile{border:1px solid #ddd;border-radius:4px;padding:4px 8px}"
    ".tile .k{font-size:11px;color:#666;text-transform:uppercase}"
    ".tile .v{font-size:20px;font-weight:600}.tile .d{font-size:11px;color:#666}"
    "svg.chart{width:100%;height:auto;display:block}"
    "svg text{font:10px system-ui,sans-serif;fill:#555}svg .day{font-weight:600;fill:#333}"
    ".grid{stroke:#e4e4e4;stroke-width:1}.axis{stroke:#999;stroke-width:1}"
    ".b0{fill:#6a3d9a}.b1{fill:#1f78b4}.b2{fill:#33a02c}.b3{fill:#e31a1c}.b4{fill:#ff7f00}.b5{fill:#b59b00}"
    ".px{fill:#17a2b8}"
    ".line{fill:none;stroke-width:2;stroke-linejoin:round}.own{stroke:#c0392b}"
    ".other{stroke:#555;stroke-dasharray:5 3}.key-own{fill:#c0392b}.key-other{fill:#555}"
    "table.bands{border-collapse:collapse;width:100%;font-size:13px}"
    ".bands th,.bands td{border-bottom:1px solid #e4e4e4;padding:2px 6px;text-align:right}"
    ".bands th:first-child,.bands td:first-child{text-align:left}.bands tr.total td{font-weight:600;border-top:1px solid #999}"
    ".note{font-size:12px;color:#555}.note ul{margin:2px 0;padding-left:18px}"
    ".empty{font-size:16px;padding:20px 0}"
    "footer{margin-top:16px;font-size:11px;color:#888}"
    "@page{size:A4;margin:12mm}"
    // On paper the page fits one A4 sheet: smaller type, tighter spacing.
    "@media print{body{padding:0;max-width:none;font-size:11px}section{break-inside:avoid}"
    "h1{font-size:18px}h2{font-size:13px;margin:8px 0 2px}.sub{margin:0 0 4px}.tile .v{font-size:15px}"
    ".bands{font-size:11px}.bands th,.bands td{padding:0 6px}footer{margin-top:6px}"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string twoDigits(std::int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
  return buf;
}

// A score axis label: 1200 as "1.2k", 3500000 as "3.5M".
std::string shortNumber(std::int64_t v) {
  auto scaled = [](std::int64_t n, std::int64_t unit, const char* suffix) {
    std::string s = num(static_cast<double>(n) / static_cast<double>(unit));
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s + suffix;
  };
  if (v >= 1000000) return scaled(v, 1000000, "M");
  if (v >= 1000) return scaled(v, 1000, "k");
  return std::to_string(v);
}

// The axis step for values up to `max`: 1, 2 or 5 times a power of ten, about four lines.
std::int64_t niceStep(std::int64_t max) {
  std::int64_t raw = std::max<std::int64_t>(1, (max + 3) / 4);
  for (std::int64_t mag = 1;; mag *= 10) {
    for (std::int64_t m : {1, 2, 5}) {
      if (m * mag >= raw) return m * mag;
    }
  }
}

struct Clock {
  sys_days start;
  // "Sat 25 May"
  std::string day(std::int64_t minute) const {
    sys_days d = start + std::chrono::days(minute / (24 * 60));
    std::chrono::year_month_day ymd(d);
    std::chrono::weekday wd(d);
    return std::string(kWeekdays[wd.c_encoding()]) + " " + std::to_string(static_cast<unsigned>(ymd.day())) + " " +
           std::string(kMonths[static_cast<unsigned>(ymd.month()) - 1]);
  }
  std::string year(std::int64_t minute) const {
    return std::to_string(static_cast<int>(std::chrono::year_month_day(start + std::chrono::days(minute / (24 * 60))).year()));
  }
  // "14:10"
  static std::string time(std::int64_t minute) {
    std::int64_t m = minute % (24 * 60);
    return twoDigits(m / 60) + ":" + twoDigits(m % 60);
  }
  std::string when(std::int64_t minute) const { return day(minute) + " " + year(minute) + " " + time(minute) + " UTC"; }
};

double xOfMinute(double minute) { return kLeft + minute * kHourWidth / 60.0; }

struct Scale {
  std::int64_t step = 1, top = 1;
  explicit Scale(std::int64_t max) : step(niceStep(max)), top(std::max<std::int64_t>(1, (max + step - 1) / step) * step) {}
  double y(double v) const { return kPlotBottom - v * kPlotHeight / static_cast<double>(top); }
};

void openChart(std::string& out, std::string_view cls, std::string_view label) {
  out += "<svg class=\"chart ";
  out += cls;
  out += "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) + "\" role=\"img\" aria-label=\"";
  out += label;
  out += "\">";
}

// Grid lines and value labels; the hour ticks, the day names and the day boundary.
void frame(std::string& out, const Scale& s, const Clock& clock, bool shortLabels) {
  for (std::int64_t v = 0; v <= s.top; v += s.step) {
    std::string y = num(s.y(static_cast<double>(v)));
    out += "<line class=\"grid\" x1=\"" + num(kLeft) + "\" y1=\"" + y + "\" x2=\"" + num(kPlotRight) + "\" y2=\"" + y + "\"/>";
    out += "<text x=\"" + num(kLeft - 4) + "\" y=\"" + num(s.y(static_cast<double>(v)) + 3) + "\" text-anchor=\"end\">" +
           (shortLabels ? shortNumber(v) : std::to_string(v)) + "</text>";
  }
  for (int h = 0; h <= kChartHours; h += 3) {
    std::string x = num(kLeft + h * kHourWidth);
    out += "<line class=\"axis\" x1=\"" + x + "\" y1=\"" + num(kPlotBottom) + "\" x2=\"" + x + "\" y2=\"" + num(kPlotBottom + 4) + "\"/>";
    if (h < kChartHours) out += "<text x=\"" + x + "\" y=\"" + num(kPlotBottom + 14) + "\" text-anchor=\"middle\">" + twoDigits(h % 24) + "</text>";
  }
  for (int d = 0; d < kChartHours / 24; ++d) {
    out += "<text class=\"day\" x=\"" + num(kLeft + (d * 24 + 12) * kHourWidth) + "\" y=\"" + num(kPlotBottom + 28) +
           "\" text-anchor=\"middle\">" + clock.day(d * 24 * 60) + " (UTC)</text>";
  }
  std::string mid = num(kLeft + 24 * kHourWidth);
  out += "<line class=\"axis\" x1=\"" + mid + "\" y1=\"" + num(kPlotTop) + "\" x2=\"" + mid + "\" y2=\"" + num(kPlotBottom) + "\"/>";
  out += "<line class=\"axis\" x1=\"" + num(kLeft) + "\" y1=\"" + num(kPlotBottom) + "\" x2=\"" + num(kPlotRight) + "\" y2=\"" +
         num(kPlotBottom) + "\"/>";
}

// A legend entry at the top of a chart: a square in `cls` and its text.
void key(std::string& out, double& x, std::string_view cls, const std::string& text) {
  out += "<rect class=\"";
  out += cls;
  out += "\" x=\"" + num(x) + "\" y=\"6\" width=\"10\" height=\"10\"/>";
  out += "<text x=\"" + num(x + 14) + "\" y=\"15\">" + text + "</text>";
  x += 24 + 6.0 * static_cast<double>(text.size());
}

void bar(std::string& out, std::string_view cls, int hour, double y0, double y1, const std::string& title) {
  out += "<rect class=\"bar ";
  out += cls;
  out += "\" x=\"" + num(kLeft + hour * kHourWidth + (kHourWidth - kBarWidth) / 2) + "\" y=\"" + num(y1) + "\" width=\"" +
         num(kBarWidth) + "\" height=\"" + num(y0 - y1) + "\"><title>" + title + "</title></rect>";
}

// The class of a band's bars and key: b0 ... b5.
std::string bandClass(int band) {
  std::string cls = "b";
  cls += std::to_string(band);
  return cls;
}

std::string hourTitle(const Clock& clock, int hour) {
  return clock.day(hour * 60) + " " + Clock::time(hour * 60) + "–" + Clock::time((hour + 1) * 60) + " UTC";
}

void rateChart(std::string& out, const LogFigures& f, const Clock& clock) {
  std::int64_t max = 0;
  for (const auto& h : f.hourQsos) {
    std::int64_t sum = 0;
    for (auto n : h) sum += n;
    max = std::max(max, sum);
  }
  Scale s(max);
  openChart(out, "rate", "QSOs per hour by band");
  frame(out, s, clock, false);
  double kx = kLeft;
  for (int b = 0; b < kBandCount; ++b) key(out, kx, bandClass(b), std::string(kBandTexts[static_cast<std::size_t>(b)]) + " MHz");
  for (int h = 0; h < kChartHours; ++h) {
    std::int64_t below = 0;
    for (int b = 0; b < kBandCount; ++b) {
      std::int32_t n = f.hourQsos[static_cast<std::size_t>(h)][static_cast<std::size_t>(b)];
      if (n == 0) continue;
      bar(out, bandClass(b), h, s.y(static_cast<double>(below)), s.y(static_cast<double>(below + n)),
          hourTitle(clock, h) + ", " + std::string(kBandTexts[static_cast<std::size_t>(b)]) + " MHz: " + std::to_string(n) + " QSOs");
      below += n;
    }
  }
  out += "</svg>";
}

void prefixChart(std::string& out, const LogFigures& f, const Clock& clock) {
  std::int64_t max = 0;
  for (auto n : f.hourPrefixes) max = std::max<std::int64_t>(max, n);
  Scale s(max);
  openChart(out, "prefixes", "new prefixes per hour");
  frame(out, s, clock, false);
  for (int h = 0; h < kChartHours; ++h) {
    std::int32_t n = f.hourPrefixes[static_cast<std::size_t>(h)];
    if (n == 0) continue;
    bar(out, "px", h, s.y(0), s.y(n), hourTitle(clock, h) + ": " + std::to_string(n) + " new prefixes");
  }
  out += "</svg>";
}

// The score as a step line: flat between QSOs, up at each; one step a minute at most. QSOs
// after the chart's hours are left out.
std::string scorePoints(const LogFigures& f, const Scale& s) {
  std::string pts;
  std::int64_t prevScore = 0;
  bool first = true;
  auto vertex = [&](std::int64_t minute, std::int64_t score) {
    if (!pts.empty()) pts += ' ';
    pts += num(xOfMinute(static_cast<double>(minute))) + "," + num(s.y(static_cast<double>(score)));
  };
  const auto& line = f.scoreLine;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i].minute >= kChartMinutes) continue;
    if (i + 1 < line.size() && line[i + 1].minute == line[i].minute) continue;  // the minute's last QSO
    if (first) {
      vertex(line[i].minute, 0);
      first = false;
    } else {
      vertex(line[i].minute, prevScore);
    }
    vertex(line[i].minute, line[i].score);
    prevScore = line[i].score;
  }
  return pts;
}

std::int64_t maxScore(const LogFigures& f) {
  std::int64_t m = 0;
  for (const auto& p : f.scoreLine) {
    if (p.minute < kChartMinutes) m = std::max(m, p.score);
  }
  return m;
}

void scoreChart(std::string& out, const ReportPage& page, const Clock& clock) {
  const LogFigures& own = *page.own;
  std::int64_t max = maxScore(own);
  if (page.other) max = std::max(max, maxScore(*page.other));
  Scale s(max);
  openChart(out, "score", "score over time");
  frame(out, s, clock, true);
  double kx = kLeft;
  key(out, kx, "key-own", htmlText(page.call) + " " + std::to_string(own.score));
  if (page.other) {
    key(out, kx, "key-other", htmlText(page.otherName) + " " + std::to_string(page.other->score) + " (hours since its start)");
    std::string pts = scorePoints(*page.other, s);
    if (!pts.empty()) out += "<polyline class=\"line other\" points=\"" + pts + "\"/>";
  }
  std::string pts = scorePoints(own, s);
  if (!pts.empty()) out += "<polyline class=\"line own\" points=\"" + pts + "\"/>";
  out += "</svg>";
}

void tile(std::string& out, std::string_view k, const std::string& v, const std::string& detail = {}) {
  out += "<div class=\"tile\"><div class=\"k\">";
  out += k;
  out += "</div><div class=\"v\">" + v + "</div>";
  if (!detail.empty()) out += "<div class=\"d\">" + detail + "</div>";
  out += "</div>";
}

std::string rateTile(const BestRate& r, int windowMinutes, const Clock& clock) {
  if (r.qsos == 0) return {};
  return std::to_string(r.qsos) + " QSOs, " + clock.day(r.startMinute) + " " + Clock::time(r.startMinute) + "–" +
         Clock::time(r.startMinute + windowMinutes) + " UTC";
}

std::string perHour(const BestRate& r, int windowMinutes) {
  return std::to_string(r.qsos * 60 / windowMinutes) + "/h";
}

void summary(std::string& out, const ReportPage& page, const Clock& clock) {
  const LogFigures& f = *page.own;
  out += "<section><div class=\"tiles\">";
  tile(out, "Contest", "CQ-WPX-" + page.mode);
  tile(out, "QSOs", std::to_string(f.qsos));
  tile(out, "Points", std::to_string(f.points));
  tile(out, "Prefixes", std::to_string(f.prefixes));
  tile(out, "Score", std::to_string(f.score));
  tile(out, "Operating time", std::to_string(f.operatingMinutes / 60) + " h " + twoDigits(f.operatingMinutes % 60) + " min",
       "gaps under " + std::to_string(kOperatingGapMinutes) + " min");
  tile(out, "Best 10 min", perHour(f.best10, kBest10Minutes), rateTile(f.best10, kBest10Minutes, clock));
  tile(out, "Best 60 min", perHour(f.best60, kBest60Minutes), rateTile(f.best60, kBest60Minutes, clock));
  out += "</div></section>";
}

void bandTable(std::string& out, const LogFigures& f) {
  out += "<section><h2>Bands</h2><table class=\"bands\"><tr><th>MHz</th><th>QSOs</th><th>Points</th><th>Prefixes</th>";
  for (std::size_t c = 0; c < kContinentCount; ++c) {
    out += "<th title=\"" + std::string(kContinentNames[c]) + "\">" + std::string(kContinentCodes[c]) + "</th>";
  }
  out += "</tr>";
  BandFigures total;
  auto row = [&](const std::string& cls, std::string_view name, const BandFigures& b) {
    out += "<tr" + cls + "><td>" + std::string(name) + "</td><td>" + std::to_string(b.qsos) + "</td><td>" + std::to_string(b.points) +
           "</td><td>" + std::to_string(b.prefixes) + "</td>";
    for (auto n : b.continentQsos) out += "<td>" + std::to_string(n) + "</td>";
    out += "</tr>";
  };
  for (std::size_t b = 0; b < kBandCount; ++b) {
    const BandFigures& bf = f.bands[b];
    total.qsos += bf.qsos;
    total.points += bf.points;
    total.prefixes += bf.prefixes;
    for (std::size_t c = 0; c < kContinentCount; ++c) total.continentQsos[c] += bf.continentQsos[c];
    row("", kBandTexts[b], bf);
  }
  row(" class=\"total\"", "Total", total);
  out += "</table></section>";
}

void skippedNote(std::string& out, const LogFigures& f, const std::string& logName) {
  if (f.skipped.empty()) return;
  out += "<section class=\"note skipped\"><h2>Records skipped</h2><p>" + std::to_string(f.skipped.size()) + " of the " +
         std::to_string(f.records) + " records of " + htmlText(logName) +
         " have a date, time or band the logger cannot have written; they are not drawn (the score counts them as "
         "zumcbr claims it):</p><ul>";
  for (std::size_t i = 0; i < f.skipped.size() && i < kSkippedListed; ++i) {
    const SkippedRecord& s = f.skipped[i];
    out += "<li>record " + std::to_string(s.record) + ", serial " + std::to_string(s.serial) + ": " + htmlText(s.damage) + "</li>";
  }
  if (f.skipped.size() > kSkippedListed) out += "<li>and " + std::to_string(f.skipped.size() - kSkippedListed) + " more</li>";
  out += "</ul></section>";
}

// Bytes 1..4 of a UTF-8 sequence led by `lead`; 0 for a byte that leads none.
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string htmlText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto u = static_cast<unsigned char>(s[i]);
    if (u < 0x80) {
      switch (s[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(u < 0x20 || u == 0x7F ? '?' : s[i]);
      }
      ++i;
      continue;
    }
    std::size_t n = utf8Length(u);
    bool whole = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (whole) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string reportPage(const ReportPage& page) {
  const LogFigures& f = *page.own;
  const Clock clock{f.chartStart};
  const std::string call = htmlText(page.call);
  std::string out;
  out.reserve(64 * 1024);
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + call + " · CQ-WPX-" + page.mode + " · " +
         htmlText(page.logName) + "</title><style>" + kStyle + "</style></head><body>\n";
  out += "<header><h1>" + call + " · CQ WPX " + page.mode + "</h1><p class=\"sub\">" + htmlText(page.logName);
  if (f.drawn > 0) out += " · first QSO " + clock.when(f.firstMinute) + " · last QSO " + clock.when(f.lastMinute);
  out += "</p></header>\n";
  summary(out, page, clock);
  out += "\n";
  if (f.records == 0) {
    out += "<p class=\"empty\">The log holds no QSO.</p>\n";
  } else if (f.drawn == 0) {
    out += "<p class=\"empty\">No QSO can be drawn: every record of the log is damaged.</p>\n";
  } else {
    out += "<section><h2>QSOs per hour</h2>";
    rateChart(out, f, clock);
    out += "</section>\n<section><h2>New prefixes per hour</h2>";
    prefixChart(out, f, clock);
    out += "</section>\n<section><h2>Score</h2>";
    scoreChart(out, page, clock);
    out += "</section>\n";
    if (f.beyondChart > 0) {
      out += "<p class=\"note\">" + std::to_string(f.beyondChart) + " QSOs after the " + std::to_string(kChartHours) +
             " hours from the first QSO's day are not on the charts.</p>\n";
    }
  }
  if (f.records > 0) bandTable(out, f);
  out += "\n";
  skippedNote(out, f, page.logName);
  if (page.other) skippedNote(out, *page.other, page.otherName);
  out += "<footer>zumreport · the score as the logger recalculates it from the country file</footer>\n</body></html>\n";
  return out;
}

}  // namespace zum
