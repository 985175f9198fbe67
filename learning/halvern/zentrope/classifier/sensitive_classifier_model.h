// The native classifier model behind a Java handle, and its decision.
//
// A model is built once by LoadSensitiveClassifierModel and never changed
// afterwards, so any number of threads may ask it at once.
#ifndef LEARNING_HALVERN_ZENTROPE_CLASSIFIER_SENSITIVE_CLASSIFIER_MODEL_H_
#define LEARNING_HALVERN_ZENTROPE_CLASSIFIER_SENSITIVE_CLASSIFIER_MODEL_H_

#include <memory>
#include <string>
#include <vector>

#include "learning/halvern/zentrope/classifier/message_score.h"

namespace halvern::zentrope::classifier {

struct SensitiveClassifierModel {
  FeatureWeights weights;
  double threshold = 0.0;
};

// Returns true at the first message, in list order, whose score reaches the
// model's threshold; later messages are not scored. False for an empty list.
bool IsAnySensitive(const SensitiveClassifierModel& model,
                    const std::vector<std::string>& messages);

// Reads the model file at path: one serialised ClassifierProto holding
// exactly one classifier. On success returns the model (owned by the
// caller). On failure returns null and sets *error to the message the Java
// caller sees: the file cannot be opened, cannot be read or parsed, or does
// not hold exactly one classifier. Of duplicate feature names the first
// wins.
std::unique_ptr<SensitiveClassifierModel> LoadSensitiveClassifierModel(const std::string& path,
                                                                      std::string* error);

}  // namespace halvern::zentrope::classifier

#endif  // LEARNING_HALVERN_ZENTROPE_CLASSIFIER_SENSITIVE_CLASSIFIER_MODEL_H_
