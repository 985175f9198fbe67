/*
 * Parses the two tab-separated text files into memory and draws the training texts of one epoch
 * from the corpus. Both readers turn a label code into its index in the caller's label list, and
 * that index selects the entry in the per-label vectors. SampleEpoch builds on what ReadCorpus
 * leaves: documents with at least one line each, and the code point total per label. Its random
 * choices come from one generator, so the order of the draws is part of the result.
 */
#include "tools/langid_train/corpus.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace langid_train {
namespace {

// Uniform integer in [0, n) from the generator's raw output; the same on
// every standard library.
uint64_t Below(uint64_t n, std::mt19937_64* random) { return (*random)() % n; }

// Keeps empty fields: a line without a tab gives one field, and two adjacent tabs give an empty
// one between them. The callers rely on this when they check the count.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // For the last field tab is npos, and npos - start is at least the length of the rest, so
    // substr takes everything that is left.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::map<std::string, int> LabelIndex(const std::vector<std::string>& labels) {
  std::map<std::string, int> index;
  for (size_t i = 0; i < labels.size(); ++i) index[labels[i]] = static_cast<int>(i);
  return index;
}

// Byte offset of code point n of text (text.size() when beyond its end).
size_t OffsetOfCodePoint(const std::string& text, int n) {
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Compares before it counts: for "éa" and n = 1, é is number 0 at byte 0, and a is found at
    // byte 2.
    if (seen++ == n) return i;
  }
  return text.size();
}

// The first code points of text up to length, ended at the last space in its
// second half when there is one.
std::string Cut(const std::string& text, int length) {
  const size_t end = OffsetOfCodePoint(text, length);
  if (end >= text.size()) return text;
  const size_t half = OffsetOfCodePoint(text, length / 2);
  // The search starts at end itself, so a word that ends exactly at the limit stays whole. "hello
  // world foo" cut to 11 gives "hello world"; cut to 10, the only space is at 5, not beyond half,
  // and the result is "hello worl".
  const size_t space = text.rfind(' ', end);
  if (space != std::string::npos && space > half) return text.substr(0, space);
  return text.substr(0, end);
}

}  // namespace

int CodePoints(const std::string& text) {
  int n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool ReadCorpus(const std::string& path, const std::vector<std::string>& labels, Corpus* corpus,
                std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  const std::map<std::string, int> index = LabelIndex(labels);
  corpus->labels = labels;
  // Replaces earlier contents, while ReadHeldout appends to its output.
  corpus->documents.assign(labels.size(), {});
  corpus->code_points.assign(labels.size(), 0);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 3) {
      *error = path + ":" + std::to_string(number) + ": expected 3 fields";
      return false;
    }
    const auto it = index.find(f[0]);
    if (it == index.end()) continue;
    std::vector<Document>& docs = corpus->documents[it->second];
    // Only neighbouring lines of a label are joined into a document. An id that returns after
    // another document of the same label starts a new entry, but lines of other labels in between
    // do not split one.
    if (docs.empty() || docs.back().id != f[1]) docs.push_back({f[1], {}});
    // Must count before the next line moves the text out of f[2].
    corpus->code_points[it->second] += CodePoints(f[2]);
    docs.back().lines.push_back(std::move(f[2]));
  }
  return true;
}

bool ReadHeldout(const std::string& path, const std::vector<std::string>& labels,
                 std::vector<HeldoutText>* texts, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  const std::map<std::string, int> index = LabelIndex(labels);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    std::vector<std::string> f = SplitTabs(line);
    // The bucket is later used as an index into rows of three, so anything but a single digit from
    // 0 to 2 is refused here.
    if (f.size() != 4 || f[1].size() != 1 || f[1][0] < '0' || f[1][0] > '2') {
      *error = path + ":" + std::to_string(number) + ": expected label, bucket 0-2, document, text";
      return false;
    }
    const auto it = index.find(f[0]);
    if (it == index.end()) continue;
    texts->push_back({it->second, f[1][0] - '0', std::move(f[3])});
  }
  return true;
}

std::vector<LabeledText> SampleEpoch(const Corpus& corpus, int min_per_label, int max_per_label,
                                     std::mt19937_64* random) {
  std::vector<LabeledText> out;
  for (size_t label = 0; label < corpus.documents.size(); ++label) {
    const std::vector<Document>& docs = corpus.documents[label];
    if (docs.empty()) continue;
    std::vector<double> cumulative;
    double total = 0.0;
    // Running sums of the weights: documents of 1, 4 and 9 lines give 1, 3 and 6.
    for (const Document& d : docs) cumulative.push_back(total += std::sqrt(d.lines.size()));
    // With limits 50 and 1000, 3000 code points ask for 100 texts. The minimum must not exceed the
    // maximum, as std::clamp requires.
    const int64_t want = std::clamp<int64_t>(corpus.code_points[label] / 30, min_per_label,
                                             max_per_label);
    for (int64_t n = 0; n < want; ++n) {
      const double pick = total * static_cast<double>(Below(1 << 30, random)) / (1 << 30);
      // Takes the first document whose running sum exceeds pick: with sums 1, 3 and 6, a pick of
      // 2.5 selects the second. The min keeps the index within docs.
      const size_t d = std::min<size_t>(
          std::upper_bound(cumulative.begin(), cumulative.end(), pick) - cumulative.begin(),
          docs.size() - 1);
      const std::vector<std::string>& lines = docs[d].lines;
      const uint64_t kind = Below(10, random);
      const int length = kind < 4 ? 5 + static_cast<int>(Below(16, random))
                         : kind < 7 ? 20 + static_cast<int>(Below(41, random))
                                    : 60 + static_cast<int>(Below(141, random));
      size_t line = Below(lines.size(), random);
      std::string text = lines[line];
      // Goes on with the following lines and wraps to the first, so a document of one line repeats
      // itself. The bound of 50 ends the loop when the lines are very short or empty.
      for (int more = 0; more < 50 && CodePoints(text) < length; ++more) {
        line = (line + 1) % lines.size();
        text += ' ';
        text += lines[line];
      }
      out.push_back({static_cast<int>(label), Cut(text, length)});
    }
  }
  // Fisher-Yates shuffle written with Below, because std::shuffle may use the generator
  // differently in each standard library.
  for (size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[Below(i, random)]);
  return out;
}

}  // namespace langid_train
