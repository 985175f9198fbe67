// SPI transport to the fingerprint sensor.
//
// Every transfer goes through one process-wide descriptor that is handed to
// the kernel's fingerprint SPI service (ioctl request 0 on handle 7). The
// trusted application is single-threaded, so one descriptor serves all
// transfers.
#ifndef FINGERPRINT_TA_SENSOR_SPI_TRANSFER_H_
#define FINGERPRINT_TA_SENSOR_SPI_TRANSFER_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SPI_DESC_WIRE_SIZE 24
#define SPI_SPEED_FAST_HZ 6000000u
#define SPI_SPEED_SLOW_HZ 4800000u

// The transfer descriptor. The device sees it as a 24-byte little-endian
// record with 32-bit buffer addresses (spi_desc_wire_image); here the
// addresses are kept as pointers so that the record also works where
// pointers are wider than 32 bits.
struct spi_transfer_desc {
  uint32_t speed_hz;
  uint8_t reserved4;  // 0
  uint8_t reserved5;  // 0
  uint8_t bits_per_word;
  uint8_t reserved7;  // 1
  uint8_t* rx;
  const uint8_t* tx;
  uint32_t len;
  uint8_t reserved20;  // 0
};

extern struct spi_transfer_desc g_spiDesc;

// Fills the descriptor's constant fields (clock 6 MHz, 8 bits per word, the
// fixed bytes). Called at the start of every request. Returns 0.
int32_t spi_desc_init(void);

// End-of-request hook. Changes nothing and returns 0.
int32_t spi_desc_done(void);

// Writes the 24-byte device image of desc into image: each buffer address as
// its low 32 bits (the whole address on the 32-bit device). desc is unchanged.
void spi_desc_wire_image(const struct spi_transfer_desc* desc, uint8_t image[SPI_DESC_WIRE_SIZE]);

// One full-duplex transfer of txLen bytes from tx into rx (rx may equal tx).
// Transfers with txLen + rxLen of 31 or less run at 4.8 MHz, longer ones at
// 6 MHz. Returns the kernel service's result unchanged: 0 on success, nonzero
// on failure (rx is then unspecified). The buffers stay the caller's.
int32_t vextal_spi_readWrite(const uint8_t* tx, uint8_t* rx, uint32_t txLen, uint32_t rxLen);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_SENSOR_SPI_TRANSFER_H_
