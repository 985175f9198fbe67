/*
 * Builds the text by recursion over a descriptor tree, each node writing itself before its
 * children.
 */
#include "nlp/moriq/components/common/mobile/feature-descriptors.h"

namespace nlp_moriq {
namespace mobile {

std::string ToFml(const FeatureFunctionSpec& spec) {
  std::string text = spec.type;
  // Argument 0 counts as absent, so it leaves no trace in the text; argument 2 with parameter a of
  // value b gives (2,a="b").
  if (spec.argument != 0 || !spec.parameters.empty()) {
    text += "(";
    bool first = true;
    if (spec.argument != 0) {
      text += std::to_string(spec.argument);
      first = false;
    }
    for (const auto& [name, value] : spec.parameters) {
      if (!first) text += ",";
      text += name + "=\"" + value + "\"";
      first = false;
    }
    text += ")";
  }
  if (spec.children.size() == 1) {
    text += "." + ToFml(*spec.children[0]);
  } else if (spec.children.size() > 1) {
    // The spaces around the braces are part of the text and so reach FeatureFunctionName.
    text += " { ";
    for (size_t i = 0; i < spec.children.size(); ++i) {
      if (i > 0) text += " ";
      text += ToFml(*spec.children[i]);
    }
    text += " } ";
  }
  return text;
}

}  // namespace mobile
}  // namespace nlp_moriq
