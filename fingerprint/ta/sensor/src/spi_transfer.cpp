/*
 * Carries all sensor traffic by filling one shared descriptor and passing its values to the kernel
 * service. spi_desc_init must run before the first transfer, because vextal_spi_readWrite sets
 * clock, buffers and length but not the word size.
 */
#include "sensor/spi_transfer.h"

#include "fp_log.h"
#include "trusty/fp_device.h"

struct spi_transfer_desc g_spiDesc;

int32_t spi_desc_init(void) {
  g_spiDesc.speed_hz = SPI_SPEED_FAST_HZ;
  g_spiDesc.reserved4 = 0;
  g_spiDesc.reserved5 = 0;
  g_spiDesc.bits_per_word = 8;
  g_spiDesc.reserved7 = 1;
  g_spiDesc.reserved20 = 0;
  return 0;
}

int32_t spi_desc_done(void) { return 0; }

static void put_u32_le(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

void spi_desc_wire_image(const struct spi_transfer_desc* desc, uint8_t image[SPI_DESC_WIRE_SIZE]) {
  put_u32_le(image + 0, desc->speed_hz);
  image[4] = desc->reserved4;
  image[5] = desc->reserved5;
  image[6] = desc->bits_per_word;
  image[7] = desc->reserved7;
  // Going through uintptr_t lets the cast drop the upper half of a wider pointer.
  put_u32_le(image + 8, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desc->rx)));
  put_u32_le(image + 12, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desc->tx)));
  put_u32_le(image + 16, desc->len);
  image[20] = desc->reserved20;
  image[21] = 0;
  image[22] = 0;
  image[23] = 0;
}

int32_t vextal_spi_readWrite(const uint8_t* tx, uint8_t* rx, uint32_t txLen, uint32_t rxLen) {
  // A 4-byte query counts 4 + 4 = 8 and runs slow; 16 bytes each way make 32 and run fast.
  g_spiDesc.speed_hz = (txLen + rxLen <= 31) ? SPI_SPEED_SLOW_HZ : SPI_SPEED_FAST_HZ;
  g_spiDesc.rx = rx;
  g_spiDesc.tx = tx;
  // Only txLen becomes the transfer length; rxLen has a say in the clock alone.
  g_spiDesc.len = txLen;

  // The stand-in takes the host form of the descriptor.
  struct trusty_spi_transfer transfer = {g_spiDesc.speed_hz, g_spiDesc.bits_per_word, g_spiDesc.rx,
                                         g_spiDesc.tx, g_spiDesc.len};
  int32_t result = trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_SPI, &transfer);
  if (result < 0) {
    FP_LOG("[%s] SPI_WRITE_AND_READ failed![%d]\n", "vextal_spi_readWrite", result);
  }
  return result;
}
