// The report page in a real browser: headless Chromium opens it once for this test program
// (one test, as each test runs in a process of its own), takes a screenshot, prints it to
// PDF and dumps the DOM it built; the test looks at all three, and at the page itself for
// anything that would reach outside it.
//
// The browser is ZUM_CHROMIUM when set, else chromium (or chromium-browser) on PATH; without
// one the tests are skipped. The screenshot is left in the build folder as report.png; with
// ZUM_REFRESH_README_PICTURE=1 it also replaces the README's picture, docs/report.png.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include "converter_support.h"
#include "harness.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

constexpr int kShotWidth = 820, kShotHeight = 1210;

std::optional<fs::path> onPath(const std::vector<std::string>& names) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (const auto& name : names) {
    std::size_t start = 0;
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
      if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> chromium() {
  if (const char* e = std::getenv("ZUM_CHROMIUM"); e && *e) return fs::path(e);
  return onPath({"chromium", "chromium-browser"});
}

std::size_t count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size())) ++n;
  return n;
}

// What in an HTML text would load or link anything outside it: elements that embed or link,
// attributes that name an address, and address or import forms anywhere in the text.
std::vector<std::string> externalReferences(const std::string& html) {
  static const std::set<std::string> kTags = {"script", "link",   "iframe", "frame", "object", "embed",
                                              "img",    "image",  "use",    "base",  "audio",  "video",
                                              "source", "track",  "foreignobject", "form", "picture", "portal"};
  static const std::set<std::string> kAttributes = {"src",   "href",       "xlink:href", "srcset",   "action",
                                                    "formaction", "poster", "data",     "background", "ping",
                                                    "manifest",   "codebase", "cite",   "longdesc", "http-equiv"};
  std::vector<std::string> found;
  std::string lower = html;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* form : {"url(", "@import", "http:", "https:", "//", "javascript:", "data:", "file:"}) {
    if (lower.find(form) != std::string::npos) found.push_back(std::string("text: ") + form);
  }
  // Each tag: its name, then its attributes' names (a quoted value is passed over).
  auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '-' || c == '_'; };
  for (std::size_t at = lower.find('<'); at != std::string::npos; at = lower.find('<', at + 1)) {
    std::size_t i = at + 1;
    if (i >= lower.size() || !std::isalpha(static_cast<unsigned char>(lower[i]))) continue;
    std::size_t nameEnd = i;
    while (nameEnd < lower.size() && nameChar(lower[nameEnd])) ++nameEnd;
    const std::string name = lower.substr(i, nameEnd - i);
    if (kTags.count(name)) found.push_back("element: " + name);
    for (i = nameEnd; i < lower.size() && lower[i] != '>';) {
      if (lower[i] == '"' || lower[i] == '\'') {
        std::size_t close = lower.find(lower[i], i + 1);
        i = close == std::string::npos ? lower.size() : close + 1;
        continue;
      }
      if (!nameChar(lower[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < lower.size() && nameChar(lower[end])) ++end;
      const std::string attr = lower.substr(i, end - i);
      if (kAttributes.count(attr)) found.push_back("attribute: " + attr + " of " + name);
      if (attr.rfind("on", 0) == 0) found.push_back("handler: " + attr);
      i = end;
    }
    at = i;
  }
  return found;
}

// The size in an PNG file's header; none when the bytes are no PNG.
std::optional<std::pair<int, int>> pngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  return std::make_pair(be32(16), be32(20));
}

// A contest weekend as the README shows it: calling CQ in the first hours of each session,
// searching and pouncing after, a QSO on Friday evening, a few dupes.
std::vector<QsoRecord> ownLog() {
  std::vector<QsoRecord> log = contestWeekend(2500, 1);
  for (std::size_t i = 0; i < log.size(); ++i) log[i].cq = (log[i].time / 100) % 5 < 3 ? 1 : 0;
  QsoRecord friday = log[0];
  friday.day = 24;
  friday.time = 2350;
  log.insert(log.begin(), friday);
  for (std::size_t i = 100; i < 400; i += 60) log.push_back(log[i]);
  return log;
}

// Renders the page of a contest log (and another log beside) once: the page, the DOM, the
// screenshot and the PDF with its page count and the text of its pages.
struct Rendering {
  Station station;
  TempDir profile;
  std::vector<QsoRecord> own = ownLog();
  std::string page, dom, shot, pdf;
  std::vector<std::string> pdfPages;  // the text of each page
  ProgramRun report, browser;

  explicit Rendering(const fs::path& chromium) {
    station.log(own, "LOG.bin");
    station.log(contestWeekend(2100, 7), "OLD.bin");
    report = runProgram("zumreport", station.dir.path(), {"--year", "2024", "LOG", "OLD"});
    page = station.dir.read("LOG.html");
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                     "--hide-scrollbars", "--user-data-dir=" + (profile / "profile").string(),
                                     "--window-size=" + std::to_string(kShotWidth) + "," + std::to_string(kShotHeight),
                                     "--screenshot=" + (profile / "report.png").string(), "--no-pdf-header-footer",
                                     "--print-to-pdf=" + (profile / "report.pdf").string(), "--dump-dom",
                                     "file://" + (station.dir / "LOG.html").string()};
    // Chromium's sandbox refuses to start as root.
    if (::geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
    // The browser's own folders (crash reports, caches) go to the temporary folder too.
    const std::string home = profile.path().string();
    const std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}, {"XDG_CACHE_HOME", home + "/cache"}};
    // A browser that hangs ends after two minutes, not at the test's time-out.
    if (std::optional<fs::path> timeout = onPath({"timeout"})) {
      args.insert(args.begin(), {"120", chromium.string()});
      browser = runCommand(*timeout, profile.path(), args, {}, env);
    } else {
      browser = runCommand(chromium, profile.path(), args, {}, env);
    }
    dom = browser.out;
    if (profile.exists("report.pdf")) {
      pdf = profile.read("report.pdf");
      // poppler's pdftotext: one form feed after each page.
      if (std::optional<fs::path> toText = onPath({"pdftotext"})) {
        ProgramRun text = runCommand(*toText, profile.path(), {"-layout", "report.pdf", "-"});
        for (std::size_t at = 0, ff; (ff = text.out.find('\f', at)) != std::string::npos; at = ff + 1)
          pdfPages.push_back(text.out.substr(at, ff - at));
      }
    }
    if (profile.exists("report.png")) {
      shot = profile.read("report.png");
      fs::copy_file(profile / "report.png", binaryPath("report.png"), fs::copy_options::overwrite_existing);
      if (const char* e = std::getenv("ZUM_REFRESH_README_PICTURE"); e && std::string(e) == "1") {
        fs::create_directories(sourcePath("docs"));
        fs::copy_file(profile / "report.png", sourcePath("docs/report.png"), fs::copy_options::overwrite_existing);
      }
    }
  }
};

TEST(ReportInBrowser, ChartsBarsScreenshotPrintedPagesAndNoReferenceOutside) {
  std::optional<fs::path> browser = chromium();
  if (!browser) GTEST_SKIP() << "no chromium: set ZUM_CHROMIUM or put chromium on PATH";
  const Rendering r(*browser);
  ASSERT_EQ(r.report.exitCode, 0) << r.report.err;
  ASSERT_EQ(r.browser.exitCode, 0) << r.browser.err.substr(0, 2000);

  {
    SCOPED_TRACE("the charts and their bars in the DOM");
    // The QSOs made in each hour of the period (25 and 26 May), by band and by CQ flag.
    std::set<std::pair<int, int>> hourBands;
    std::set<int> runHours, spHours;
    for (const auto& q : r.own) {
      if (q.day < 25) continue;
      const int hour = (q.day - 25) * 24 + q.time / 100;
      hourBands.insert({hour, q.band});
      (q.cq ? runHours : spHours).insert(hour);
    }
    EXPECT_EQ(count(r.dom, "<svg class=\"chart "), 4u);
    std::size_t bandBars = 0;
    for (int b = 0; b < kBandCount; ++b) bandBars += count(r.dom, "<rect class=\"bar b" + std::to_string(b) + "\"");
    EXPECT_EQ(bandBars, hourBands.size());
    EXPECT_EQ(count(r.dom, "<rect class=\"bar run\""), runHours.size());
    EXPECT_EQ(count(r.dom, "<rect class=\"bar sp\""), spHours.size());
    EXPECT_GT(count(r.dom, "<rect class=\"bar px\""), 10u);
    EXPECT_EQ(count(r.dom, "<polyline class=\"line own\""), 1u);
    EXPECT_EQ(count(r.dom, "<polyline class=\"line other\""), 1u);
    // The browser kept every element of the page: its DOM holds as many as the file.
    EXPECT_EQ(count(r.dom, "<rect "), count(r.page, "<rect "));
    EXPECT_EQ(count(r.dom, "<text "), count(r.page, "<text "));
    EXPECT_EQ(count(r.dom, "<tr"), count(r.page, "<tr"));
  }
  {
    SCOPED_TRACE("the screenshot");
    std::optional<std::pair<int, int>> size = pngSize(r.shot);
    ASSERT_TRUE(size) << r.browser.err.substr(0, 2000);
    EXPECT_EQ(*size, std::make_pair(kShotWidth, kShotHeight));
    // A blank page compresses to a few kilobytes; bars, lines and text do not.
    EXPECT_GT(r.shot.size(), 30000u);
  }
  {
    SCOPED_TRACE("printed on A4: the summary and the charts on the first sheet, the tables after");
    // The page objects of the PDF (not the page tree, "/Type /Pages") and their size in points.
    const std::size_t pages = count(r.pdf, "/Type /Page") - count(r.pdf, "/Type /Pages");
    EXPECT_NE(r.pdf.find("/MediaBox [0 0 594.9"), std::string::npos);
    EXPECT_NE(r.pdf.find(" 841.9"), std::string::npos);
    if (r.pdfPages.empty()) GTEST_SKIP() << "no pdftotext (poppler-utils)";
    EXPECT_EQ(r.pdfPages.size(), pages);
    // Rate sheet, comparison, operating time, prefixes, checks: each from a sheet of its own.
    EXPECT_GE(pages, 6u);
    EXPECT_LE(pages, 9u);
    const std::string& first = r.pdfPages[0];
    for (const char* part : {"JR1ZZZ · CQ WPX CW", "OPERATING TIME", "CLAIMED SCORE", "QSOs per hour", "Prefixes", "Score",
                             "Against OLD.bin, hour by hour", "outside the contest period", "over the 36 h limit"})
      EXPECT_NE(first.find(part), std::string::npos) << part << " not on the first page:\n" << first;
    // The charts' printed values: the hour totals of the rate chart are text on the sheet.
    EXPECT_NE(first.find("Sat 25 May (UTC)"), std::string::npos);
    EXPECT_EQ(first.find("Rate sheet"), std::string::npos);
    std::size_t sheet = 1;
    for (const char* heading : {"Rate sheet", "Compared with OLD.bin", "Operating time", "Prefixes", "Checks"}) {
      while (sheet < r.pdfPages.size() && r.pdfPages[sheet].find(heading) == std::string::npos) ++sheet;
      ASSERT_LT(sheet, r.pdfPages.size()) << heading;
      // The heading opens its sheet.
      const std::string& text = r.pdfPages[sheet];
      EXPECT_EQ(text.substr(text.find_first_not_of(" \n"), std::string(heading).size()), heading);
    }
  }
  EXPECT_EQ(externalReferences(r.page), std::vector<std::string>{});
  EXPECT_EQ(externalReferences(r.dom), std::vector<std::string>{});
}

TEST(ReportInBrowser, TheReferenceCheckFindsEachKind) {
  EXPECT_EQ(externalReferences("<img src=x><svg><use href=\"#a\"/></svg><p onclick=\"f()\" style=\"background:url(a.png)\">"
                               "@import 'b.css'; see http://example.org</p><p title='a > src=b'>"),
            (std::vector<std::string>{"text: url(", "text: @import", "text: http:", "text: //", "element: img",
                                      "attribute: src of img", "element: use", "attribute: href of use", "handler: onclick"}));
}

}  // namespace
}  // namespace zum::test
