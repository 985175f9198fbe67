// SPI descriptor hooks for a build without the sensor driver: there is no
// descriptor to prepare.
#include "fp_dispatch.h"

extern "C" int spi_desc_init(void) { return 0; }

extern "C" int spi_desc_done(void) { return 0; }
