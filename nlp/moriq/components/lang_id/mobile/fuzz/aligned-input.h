// The fuzzer's input copied to a 16-byte aligned buffer, as the built-in
// model is placed: misalignment is not what these targets look for.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FUZZ_ALIGNED_INPUT_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FUZZ_ALIGNED_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

class AlignedInput {
 public:
  AlignedInput(const uint8_t* data, size_t size) : blocks_(size / 16 + 1), size_(size) {
    if (size > 0) std::memcpy(blocks_.data(), data, size);
  }
  const char* data() const { return reinterpret_cast<const char*>(blocks_.data()); }
  size_t size() const { return size_; }

 private:
  struct alignas(16) Block {
    unsigned char bytes[16];
  };
  std::vector<Block> blocks_;
  size_t size_;
};

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FUZZ_ALIGNED_INPUT_H_
