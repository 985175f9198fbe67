// classifier_model_writer: writes a classifier model file from its readable
// description.
//
//   classifier_model_writer INPUT.textproto OUTPUT.pb
//
// INPUT is one ClassifierProto in protobuf text format; OUTPUT receives it in
// the binary wire format that libquellor_jni loads. Exits 0 on success, 1
// with a message on standard error when the input cannot be read or parsed
// or the output cannot be written (no partial output file is left behind),
// 2 on wrong usage.
#include <fcntl.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "google/protobuf/io/tokenizer.h"
#include "google/protobuf/io/zero_copy_stream_impl.h"
#include "google/protobuf/text_format.h"
#include "learning/halvern/zentrope/classifier/message_classifier.pb.h"

namespace {

class PrintingErrorCollector : public google::protobuf::io::ErrorCollector {
 public:
  explicit PrintingErrorCollector(std::string file) : file_(std::move(file)) {}

  void AddError(int line, int column, const std::string& message) override {
    std::cerr << file_ << ":" << line + 1 << ":" << column + 1 << ": " << message << "\n";
  }

 private:
  std::string file_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: classifier_model_writer INPUT.textproto OUTPUT.pb\n";
    return 2;
  }
  const std::string input_path = argv[1];
  const std::string output_path = argv[2];

  // Read through a descriptor stream rather than an ifstream: a read error
  // (a directory opens like a file) must not pass for the end of an empty
  // description.
  const int fd = open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::cerr << "classifier_model_writer: cannot read " << input_path << "\n";
    return 1;
  }
  google::protobuf::io::FileInputStream input(fd);
  input.SetCloseOnDelete(true);

  halvern::zentrope::classifier::ClassifierProto model;
  google::protobuf::TextFormat::Parser parser;
  PrintingErrorCollector errors(input_path);
  parser.RecordErrorsTo(&errors);
  const bool parsed = parser.Parse(&input, &model);
  if (input.GetErrno() != 0) {
    std::cerr << "classifier_model_writer: cannot read " << input_path << "\n";
    return 1;
  }
  if (!parsed) return 1;

  std::string bytes;
  model.SerializeToString(&bytes);
  std::ofstream output(output_path, std::ios::binary | std::ios::trunc);
  output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  output.close();
  if (!output) {
    std::cerr << "classifier_model_writer: cannot write " << output_path << "\n";
    std::remove(output_path.c_str());
    return 1;
  }
  return 0;
}
