// langid_model_writer DESCRIPTION OUTPUT
// Writes the language identifier model that DESCRIPTION describes (format in
// description.h) to OUTPUT. Exits 1 with a message on standard error when the
// description is malformed or a file cannot be read or written.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/langid_model_writer/description.h"
#include "tools/langid_model_writer/model-writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DESCRIPTION OUTPUT\n", argv[0]);
    return 1;
  }
  const std::string description_path = argv[1];
  const size_t slash = description_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : description_path.substr(0, slash);
  std::string text;
  std::string error;
  langid_model_writer::ModelSpec spec;
  if (!langid_model_writer::ReadFile(description_path, &text, &error) ||
      !langid_model_writer::ParseModelDescription(text, folder, &spec, &error)) {
    std::fprintf(stderr, "%s: %s\n", description_path.c_str(), error.c_str());
    return 1;
  }
  const std::string bytes = langid_model_writer::WriteModel(spec);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
