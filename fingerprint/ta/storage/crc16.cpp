// CRC-16/GSM through a table built at compile time from the polynomial.
#include <array>

#include "fp_crc16.h"

namespace {

// Checksums a buffer one byte per step, each table entry holding the effect of eight single-bit
// steps.
constexpr uint16_t kPolynomial = 0x1021;

constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint16_t crc = static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      // For byte 1, seven shifts turn 0x0100 into 0x8000; the eighth drops the top bit and leaves
      // 0x1021.
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ kPolynomial : crc << 1);
    }
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

extern "C" uint16_t crc16_calc(const uint8_t* data, uint16_t length) {
  uint16_t crc = 0;
  for (uint16_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFF]);
  }
  // Empty input therefore gives 0xFFFF.
  return static_cast<uint16_t>(crc ^ 0xFFFF);
}
