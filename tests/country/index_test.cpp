// The prefix index gives the answers of the lists the country file describes: for each
// first character a list ordered longest first, among equal lengths the one read later
// first; the first prefix that begins the call wins, after a whole-call entry ("=CALL") of
// the call itself.
#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <map>
#include <random>

#include "country/country.h"
#include "harness.h"

namespace zum::test {
namespace {

struct Node {
  std::string prefix;
  int country;
};

struct Lists {
  std::map<char, std::list<Node>> byFirst;
  std::map<std::string, int> wholeCalls;  // the later entry of a call replaces the earlier
};

// The lists of a well-formed country file, built by inserting each prefix as read.
Lists listsOf(const std::string& text) {
  Lists lists;
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find("\r\n", pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  int country = 0;
  bool inList = false;
  for (std::size_t i = 1; i < lines.size() && lines[i] != "end of file cqww.dat"; ++i) {
    if (!inList) {
      ++country;
      inList = true;
      continue;
    }
    std::string body = lines[i].substr(2);
    inList = body.back() == ',';
    std::size_t pos = 0;
    while (pos < body.size()) {
      std::size_t sep = body.find_first_of(",;", pos);
      std::string p = body.substr(pos, sep - pos);
      pos = sep + 1;
      if (p[0] == '=') {
        lists.wholeCalls[p.substr(1, 10)] = country;
        continue;
      }
      p = p.substr(0, 10);
      std::list<Node>& l = lists.byFirst[p[0]];
      auto it = l.begin();
      while (it != l.end() && it->prefix.size() > p.size()) ++it;
      l.insert(it, Node{p, country});
    }
  }
  return lists;
}

int walk(const Lists& lists, std::string s, std::size_t& matched) {
  matched = 0;
  auto l = lists.byFirst.find(s[0]);
  if (l == lists.byFirst.end()) return 0;
  for (const Node& n : l->second) {
    if (s.compare(0, n.prefix.size(), n.prefix) == 0) {
      matched = n.prefix.size();
      return n.country;
    }
  }
  return 0;
}

int countryByLists(const Lists& lists, std::string s) {
  for (;;) {
    if (s.empty()) return 0;
    if (auto w = lists.wholeCalls.find(s); w != lists.wholeCalls.end()) return w->second;
    std::size_t matched;
    int result = walk(lists, s, matched);
    std::size_t p = s.find('/') + 1;  // 0 when there is none
    if (p <= 4 || (p < s.size() && s[p] >= '0' && s[p] <= '9') || s.size() <= matched) return result;
    std::string t = s.substr(p, 3) + ";";
    if (std::string("AA;AT;AG;AE;AM;MM;M;P;QRP;A;KT;").find(t) != std::string::npos) return result;
    s = s.substr(p);
  }
}

TEST(CountryIndex, SameAnswersAsTheListsOverTheShippedFile) {
  std::ifstream in(sourcePath("data/cqww.dat"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(text.empty());
  CountryTable table;
  table.loadText(text);
  auto lists = listsOf(text);
  // Every fifth prefix and whole call of the file as a call, with letters and portable
  // suffixes added.
  std::vector<std::string> entries;
  for (const auto& [c, l] : lists.byFirst) {
    for (const Node& n : l) entries.push_back(n.prefix);
  }
  for (const auto& [call, country] : lists.wholeCalls) entries.push_back(call);
  ASSERT_GT(lists.wholeCalls.size(), 1000u);
  std::vector<std::string> calls;
  for (std::size_t k = 0; k < entries.size(); k += 5) {
    const std::string& e = entries[k];
    calls.push_back(e);
    calls.push_back((e + "1ABC").substr(0, 10));
    calls.push_back((e + "A/P").substr(0, 10));
    calls.push_back(("K1A/" + e).substr(0, 10));
    calls.push_back(("K1ABC/" + e).substr(0, 10));
  }
  std::mt19937 rng(5);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/";
  for (int i = 0; i < 5000; ++i) {
    std::string c;
    std::size_t len = 1 + rng() % 10;
    for (std::size_t j = 0; j < len; ++j) c += alphabet[rng() % alphabet.size()];
    calls.push_back(c);
  }
  int differ = 0;
  for (const std::string& c : calls) {
    int expected = countryByLists(lists, c);
    int got = table.CountryOfCall(std::string_view(c));
    if (expected != got && ++differ <= 10) ADD_FAILURE() << c << ": lists give " << expected << ", index " << got;
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace zum::test
