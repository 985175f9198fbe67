// fuzz_seeds DIR: writes the seed corpora of the language identifier's
// fuzzers: DIR/model (containers), DIR/network (networks), DIR/text (texts).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nlp/moriq/components/lang_id/mobile/fuzz/fuzz-model.h"

namespace {

// Binary mode matters because containers and networks hold arbitrary bytes that must not go
// through newline translation.
void Write(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const std::filesystem::path root = argv[1];
  namespace t = nlp_moriq::mobile::lang_id::testing;
  Write(root / "model", "small", nlp_moriq::mobile::lang_id::FuzzModel());
  Write(root / "model", "three", t::SmallModel({"en", "de", "fr"}, 2));
  // 110 equals kFuzzModelLanguages, the number of languages in FuzzModel().
  Write(root / "network", "small", t::SmallNetworkBytes(110));
  Write(root / "network", "three", t::SmallNetworkBytes(3, 2));
  // The explicit length 4 keeps the embedded NUL and the lone lead byte 0xC3 after it. The last
  // text holds two surrogates encoded as three bytes each, a form that strict UTF-8 forbids.
  const std::vector<std::string> texts = {"Hello, World!", "Привет мир", "日本語のテキスト",
                                          "ÄÖü 42 ok", std::string("a\0b\xC3", 4),
                                          "\xED\xA0\xBD\xED\xB8\x80 x"};
  for (size_t i = 0; i < texts.size(); ++i) Write(root / "text", std::to_string(i), texts[i]);
  return 0;
}
