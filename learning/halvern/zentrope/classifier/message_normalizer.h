// Canonical form of a message before it is scored.
//
// NormalizeMessage lower-cases ASCII letters, removes sentence punctuation,
// joins English contractions to their word and spells some of them out, and
// trims separators at both ends. Bytes outside ASCII pass through unchanged.
// The rewrite patterns are compiled once per process on first use; the
// function is safe to call from any number of threads.
#ifndef LEARNING_HALVERN_ZENTROPE_CLASSIFIER_MESSAGE_NORMALIZER_H_
#define LEARNING_HALVERN_ZENTROPE_CLASSIFIER_MESSAGE_NORMALIZER_H_

#include <string>
#include <string_view>

namespace halvern::zentrope::classifier {

// Returns the normalised copy of text. Never fails: any byte sequence,
// including invalid UTF-8, yields a result (possibly empty).
std::string NormalizeMessage(std::string_view text);

}  // namespace halvern::zentrope::classifier

#endif  // LEARNING_HALVERN_ZENTROPE_CLASSIFIER_MESSAGE_NORMALIZER_H_
