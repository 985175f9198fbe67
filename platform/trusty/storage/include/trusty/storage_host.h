// Host side of the secure-storage stand-in: where files live, what survives
// a crash, and the controls tests use.
//
// Files: each name maps to one host file in "<runtime-dir>/storage", which
// is created with mode 0700 and refused unless it belongs to this user and
// grants nothing to group or others. The host name escapes every byte
// outside [A-Za-z0-9_.-] as "%XX" (uppercase hexadecimal), and a leading '.'
// too, so "/data/a.bmp" is "%2Fdata%2Fa.bmp" and no name can be ".", ".." or
// reach outside the directory. Host files are opened relative to the
// directory with O_NOFOLLOW and must be regular files, so a symbolic link
// planted at a host name is never followed. An escaped name longer than
// TRUSTY_STORAGE_MAX_HOST_NAME is refused.
//
// Durability: a commit writes each changed file's whole new content to a
// temporary file beside it, syncs it, renames it over the file and syncs the
// directory; a deletion unlinks and syncs. So when the process dies at any
// point, every file holds its last committed content; a commit of several
// files is atomic per file, not across them. Temporary files left by a crash
// are removed when the next session opens with no other session open.
//
// Tests may switch to an in-memory store (same behaviour, no host files) and
// inject faults. Single-threaded, like the application.
#ifndef PLATFORM_TRUSTY_STORAGE_HOST_H_
#define PLATFORM_TRUSTY_STORAGE_HOST_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRUSTY_STORAGE_DIR_NAME "storage"
#define TRUSTY_STORAGE_MAX_HOST_NAME 240

// Calls whose failure a test can inject.
enum trusty_storage_call {
  TRUSTY_STORAGE_CALL_OPEN_SESSION,
  TRUSTY_STORAGE_CALL_OPEN_FILE,
  TRUSTY_STORAGE_CALL_READ,
  TRUSTY_STORAGE_CALL_WRITE,
  TRUSTY_STORAGE_CALL_GET_SIZE,
  TRUSTY_STORAGE_CALL_DELETE,
  TRUSTY_STORAGE_CALL_KINDS
};

// After `skip` calls of `call` that work normally, the next `count` calls
// (UINT32_MAX: all) answer `error` (negative) and change nothing. Replaces
// an earlier fault of the same call.
void trusty_storage_host_fail(enum trusty_storage_call call, uint32_t skip, uint32_t count,
                              int32_t error);

// After `skip` reads that work normally, the next read copies at most
// `max_bytes` bytes and answers that count.
void trusty_storage_host_short_read(uint32_t skip, uint32_t max_bytes);

// After `skip` commits, the next one ends the process with _exit(status)
// once the first changed file's new content is written and synced but
// before it replaces the file: the crash a durable commit must survive.
void trusty_storage_host_crash_in_commit(uint32_t skip, int status);

// Removes every injected fault.
void trusty_storage_host_clear_faults(void);

// Switches between the directory store (0, the default) and an empty
// in-memory store (1; switching to it again empties it). Returns 0, or -1
// while a session is open.
int trusty_storage_host_use_memory(int in_memory);

// Number of open sessions, and of open file handles in all sessions.
size_t trusty_storage_host_open_sessions(void);
size_t trusty_storage_host_open_files(void);

// Committed content of `name`, read past every fault and transaction:
// returns its size and copies min(size, capacity) bytes to buffer (which may
// be null when capacity is 0), or -1 when there is no such file or the
// store cannot be read.
int64_t trusty_storage_host_peek(const char* name, void* buffer, size_t capacity);

// XORs committed byte `offset` of `name` with `mask`: a storage fault that
// no transaction sees coming. Returns 0, or -1 when there is no such byte.
int trusty_storage_host_flip_byte(const char* name, uint64_t offset, uint8_t mask);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_STORAGE_HOST_H_
