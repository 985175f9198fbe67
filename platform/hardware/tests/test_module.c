/* A minimal module for the loader's tests. TEST_MODULE_RECORD_ID is the id its
 * record names; without TEST_MODULE_EXPORTS_RECORD it exports no record. */
#include <hardware/hardware.h>

#ifdef TEST_MODULE_EXPORTS_RECORD
hw_module_t HAL_MODULE_INFO_SYM = {
    .tag = HARDWARE_MODULE_TAG,
    .module_api_version = HARDWARE_MAKE_API_VERSION(1, 0),
    .id = TEST_MODULE_RECORD_ID,
    .name = "loader test module",
    .author = "tests",
};
#else
int test_module_without_record;
#endif
