// The training corpus and held-out texts written by data/fetch.mjs, and the
// sampling of training texts from them.
//
// train.tsv:   label TAB document TAB text         (one line per entry)
// heldout.tsv: label TAB bucket TAB document TAB text
#ifndef TOOLS_LANGID_TRAIN_CORPUS_H_
#define TOOLS_LANGID_TRAIN_CORPUS_H_

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace langid_train {

struct Document {
  std::string id;
  std::vector<std::string> lines;
};

struct Corpus {
  std::vector<std::string> labels;               // softmax order
  std::vector<std::vector<Document>> documents;  // per label
  std::vector<int64_t> code_points;              // per label
};

struct HeldoutText {
  int label = 0;
  int bucket = 0;  // 0: 10-20, 1: 21-60, 2: 61-200 code points
  std::string text;
};

struct LabeledText {
  int label = 0;
  std::string text;
};

// Number of code points of UTF-8 text (bytes that do not continue a
// character).
int CodePoints(const std::string& text);

// Reads train.tsv; lines whose label is not in labels are skipped. False with
// *error when the file cannot be read or a line lacks its fields.
bool ReadCorpus(const std::string& path, const std::vector<std::string>& labels, Corpus* corpus,
                std::string* error);

// Reads heldout.tsv likewise.
bool ReadHeldout(const std::string& path, const std::vector<std::string>& labels,
                 std::vector<HeldoutText>* texts, std::string* error);

// Texts of one epoch: per label min(max_per_label, max(min_per_label,
// code points / 30)) texts, so that labels with little text are not
// repeated into false confidence; each from a document chosen with weight
// sqrt(lines), starting at a random line, of a random length (40 % 5-20,
// 30 % 20-60, 30 % 60-200 code points), ended at a space where one is near.
// The order is shuffled. The same generator state gives the same texts.
std::vector<LabeledText> SampleEpoch(const Corpus& corpus, int min_per_label, int max_per_label,
                                     std::mt19937_64* random);

}  // namespace langid_train

#endif  // TOOLS_LANGID_TRAIN_CORPUS_H_
