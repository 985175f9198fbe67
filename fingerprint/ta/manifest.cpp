// Start-up record: UUID 4304bef6-36e5-4d91-94b0-1ea4cd51d40c, 8 MiB of heap,
// 256 KiB of stack. Kept in a section of its own, where the platform looks.
#include "manifest.h"

static_assert(sizeof(ta_manifest) == 32, "the start-up record is 32 bytes");

__attribute__((section("trusty_app_manifest"), used)) const ta_manifest g_ta_manifest = {
    {0x4304bef6, 0x36e5, 0x4d91, {0x94, 0xb0, 0x1e, 0xa4, 0xcd, 0x51, 0xd4, 0x0c}},
    {{TA_CONFIG_KEY_MIN_HEAP, 8 * 1024 * 1024}, {TA_CONFIG_KEY_MIN_STACK, 256 * 1024}},
};
