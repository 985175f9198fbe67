#include "tools/langid_model_writer/description.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace langid_model_writer {
namespace {

// The words of text, comments removed.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t comment = line.find('#');
    if (comment != std::string::npos) line.resize(comment);
    std::istringstream in(line);
    std::string word;
    while (in >> word) words.push_back(word);
  }
  return words;
}

class WordReader {
 public:
  explicit WordReader(std::vector<std::string> words) : words_(std::move(words)) {}
  bool done() const { return next_ == words_.size(); }

  bool Word(std::string* word, std::string* error) {
    if (done()) {
      *error = "unexpected end of the network description";
      return false;
    }
    *word = words_[next_++];
    return true;
  }

  bool Int(int* value, std::string* error) {
    std::string word;
    if (!Word(&word, error)) return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || parsed < 0 || parsed > 1 << 24) {
      *error = "not a count: '" + word + "'";
      return false;
    }
    *value = static_cast<int>(parsed);
    return true;
  }

  bool Floats(size_t count, std::vector<float>* values, std::string* error) {
    values->clear();
    for (size_t i = 0; i < count; ++i) {
      std::string word;
      if (!Word(&word, error)) return false;
      char* end = nullptr;
      const float value = std::strtof(word.c_str(), &end);
      if (*end != '\0' || end == word.c_str()) {
        *error = "not a number: '" + word + "'";
        return false;
      }
      values->push_back(value);
    }
    return true;
  }

  bool Type(QuantizationType* type, std::string* error) {
    std::string word;
    if (!Word(&word, error)) return false;
    static const std::pair<const char*, QuantizationType> kTypes[] = {
        {"NONE", QuantizationType::NONE},
        {"UINT8", QuantizationType::UINT8},
        {"UINT4", QuantizationType::UINT4},
        {"BFLOAT16", QuantizationType::BFLOAT16}};
    for (const auto& [name, value] : kTypes) {
      if (word == name) {
        *type = value;
        return true;
      }
    }
    *error = "unknown matrix type '" + word + "'";
    return false;
  }

  // ROWS COLS TYPE, then the values.
  bool Matrix(MatrixValues* matrix, std::string* error) {
    return Int(&matrix->rows, error) && Int(&matrix->cols, error) &&
           Type(&matrix->type, error) &&
           Floats(static_cast<size_t>(matrix->rows) * matrix->cols, &matrix->values, error);
  }

 private:
  std::vector<std::string> words_;
  size_t next_ = 0;
};

}  // namespace

bool ParseNetworkDescription(const std::string& text, NetworkValues* network,
                             std::string* error) {
  WordReader reader(Words(text));
  while (!reader.done()) {
    std::string keyword;
    reader.Word(&keyword, error);
    if (keyword == "chunk") {
      ChunkValues chunk;
      if (!reader.Int(&chunk.num_features, error) || !reader.Matrix(&chunk.embedding, error)) {
        return false;
      }
      network->chunks.push_back(std::move(chunk));
    } else if (keyword == "layer") {
      LayerValues layer;
      if (!reader.Matrix(&layer.weights, error)) return false;
      layer.bias.rows = layer.weights.cols;
      layer.bias.cols = 1;
      if (!reader.Floats(layer.weights.cols, &layer.bias.values, error)) return false;
      network->layers.push_back(std::move(layer));
    } else {
      *error = "expected 'chunk' or 'layer', found '" + keyword + "'";
      return false;
    }
  }
  return true;
}

bool ParseModelDescription(const std::string& text, const std::string& folder, ModelSpec* spec,
                           std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int line_number = 0;
  while (std::getline(lines, line)) {
    ++line_number;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    if (line.empty() || line[0] == '#') continue;
    const size_t keyword_end = line.find(' ');
    const std::string keyword = line.substr(0, keyword_end);
    const std::string rest = keyword_end == std::string::npos ? "" : line.substr(keyword_end + 1);
    if (keyword == "parameter") {
      const size_t name_end = rest.find(' ');
      const std::string name = rest.substr(0, name_end);
      if (name.empty()) {
        *error = where + "parameter without a name";
        return false;
      }
      const std::string value = name_end == std::string::npos ? "" : rest.substr(name_end + 1);
      spec->parameters->push_back({name, value});
    } else if (keyword == "network") {
      if (rest.empty()) {
        *error = where + "network without a file";
        return false;
      }
      const std::string path = rest[0] == '/' ? rest : folder + "/" + rest;
      std::string network_text;
      NetworkValues network;
      std::string network_error;
      if (!ReadFile(path, &network_text, error)) return false;
      if (!ParseNetworkDescription(network_text, &network, &network_error)) {
        *error = path + ": " + network_error;
        return false;
      }
      std::string bytes = WriteNetwork(network, &network_error);
      if (bytes.empty()) {
        *error = path + ": " + network_error;
        return false;
      }
      spec->inputs->push_back(NetworkInput(std::move(bytes)));
    } else {
      *error = where + "expected 'parameter' or 'network', found '" + keyword + "'";
      return false;
    }
  }
  return true;
}

bool ReadFile(const std::string& path, std::string* contents, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *contents = buffer.str();
  return true;
}

}  // namespace langid_model_writer
