// The trusted application's one-session, one-file layer over the Trusty
// secure-storage client.
//
// At most one storage session and one open file exist at a time: open a
// file, work on it, close it; every operation of the table and template
// files does all three before it returns. Failures are logged always (the
// lines begin "Error:"); nothing is retried.
#ifndef FINGERPRINT_TA_STORAGE_FP_STORAGE_FILE_H_
#define FINGERPRINT_TA_STORAGE_FP_STORAGE_FILE_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opens `name` with the create flag: a missing file is created empty, an
// existing one is not truncated; the write position becomes 0. Opens the
// session first when none is open. Returns 1 when the file is open, 0 when
// not (after logging; the session is then closed and forgotten).
int vkp_file_open(const char* name);

// When a file is open: closes it, commits the transaction and closes the
// session; then forgets both. Returns 0.
int vkp_file_close(void);

// Probes `name` with vkp_file_open and vkp_file_close (a missing file is
// created empty). Returns 1 when the open worked, else -1.
int vkp_file_exists(const char* name);

// Reads up to `length` bytes of the open file from offset 0 into `buffer`.
// Returns the bytes read (fewer at the end of the file), or the negative
// storage error after logging. `fd` is vkp_file_open's result, not used.
int vkp_file_read(int fd, void* buffer, int length);

// Writes `length` bytes at the write position with commit and advances the
// position, so pieces written one after the other follow each other from
// offset 0; bytes beyond the written end keep their old content. Returns
// length, or -1 after logging (the position then stays).
int vkp_file_write(int fd, const void* buffer, int length);

// The open file's size in bytes (its low 32 bits); 0 after logging when the
// size cannot be had. vkp_file_get_size tells that failure apart.
int vkp_file_size(void);

// Writes the open file's size to *size and returns 0, or returns the
// negative storage error after logging the same line as vkp_file_size.
int vkp_file_get_size(uint64_t* size);

// Deletes `name` within the open session, or within one opened, committed
// and closed for it. Returns 0 or above, or the negative storage error after
// logging (a missing file answers the storage's not-found error).
int vkp_file_remove(const char* name);

// Storage has no directories: does nothing and returns 0.
int vkp_mkdir(const char* path, uint32_t mode);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_STORAGE_FP_STORAGE_FILE_H_
