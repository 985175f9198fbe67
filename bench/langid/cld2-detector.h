// Debian's CLD2 (libcld2-dev, full tables) as the peer of the benchmark:
// its answer for a text, in the identifier's label codes.
#ifndef BENCH_LANGID_CLD2_DETECTOR_H_
#define BENCH_LANGID_CLD2_DETECTOR_H_

#include <set>
#include <string>
#include <vector>

namespace langid_bench {

// The label CLD2 gives text (UTF-8, plain text), or "" when it gives none
// of labels (unknown, or a language outside them).
std::string Cld2Answer(const std::string& text, const std::set<std::string>& labels);

// The labels among labels that CLD2 can answer.
std::set<std::string> Cld2Labels(const std::vector<std::string>& labels);

}  // namespace langid_bench

#endif  // BENCH_LANGID_CLD2_DETECTOR_H_
