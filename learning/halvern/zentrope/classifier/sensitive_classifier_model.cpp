/*
 * Loads a classifier from a protobuf file into a hash map of weights and a threshold, then scores
 * messages against it. Loading checks in turn that the file opens, parses and holds one
 * classifier, and each failure has its own error text.
 */
#include "learning/halvern/zentrope/classifier/sensitive_classifier_model.h"

#include <fcntl.h>
#include <unistd.h>

#include "google/protobuf/io/zero_copy_stream_impl.h"
#include "learning/halvern/zentrope/classifier/message_classifier.pb.h"

namespace halvern::zentrope::classifier {

bool IsAnySensitive(const SensitiveClassifierModel& model,
                    const std::vector<std::string>& messages) {
  for (const std::string& message : messages) {
    if (ReachesThreshold(ScoreMessage(model.weights, message), model.threshold)) return true;
  }
  return false;
}

std::unique_ptr<SensitiveClassifierModel> LoadSensitiveClassifierModel(const std::string& path,
                                                                      std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "Can't read file from '" + path + "'.";
    return nullptr;
  }
  ClassifierProto proto;
  bool parsed;
  {
    google::protobuf::io::FileInputStream input(fd);
    // A failed read ends the stream much as the end of the file does, so the parse alone could
    // accept a cut-off prefix; GetErrno tells the two apart.
    parsed = proto.ParseFromZeroCopyStream(&input) && input.GetErrno() == 0;
  }
  // The stream does not own fd, so it is closed here, after the stream is gone and before either
  // outcome returns.
  close(fd);
  if (!parsed) {
    *error = "Can't parse file '" + path + "'.";
    return nullptr;
  }
  if (proto.classifier_model_size() != 1) {
    *error = "Wrong number of sensitive topics classifiers.";
    return nullptr;
  }

  const Classifier& classifier = proto.classifier_model(0);
  auto model = std::make_unique<SensitiveClassifierModel>();
  model->weights.reserve(classifier.feature_weight_size());
  for (const Classifier::FeatureWeight& feature : classifier.feature_weight()) {
    model->weights.emplace(feature.name(), feature.weight());  // first one wins
  }
  model->threshold = classifier.classifier_threshold();
  return model;
}

}  // namespace halvern::zentrope::classifier
