// Trusty secure-storage client, as the trusted application sees it.
//
// A session is a connection to the storage service; files are named by any
// non-empty byte string (a '/' is an ordinary character: there are no
// directories). Changes made through a session form its transaction: they
// are seen by that session at once and become durable only when committed,
// either by an operation flagged STORAGE_OP_COMPLETE or by
// storage_end_transaction(session, true). Closing a session drops what it
// has not committed.
//
// On the host the files live in the private directory "storage" inside the
// runtime directory (trusty/host.h), one host file per name; see
// trusty/storage_host.h for its guarantees and the test controls.
//
// Session and file handles are never 0. Every call answers 0 or above on
// success and a negative error of trusty/errors.h otherwise.
#ifndef PLATFORM_TRUSTY_STORAGE_H_
#define PLATFORM_TRUSTY_STORAGE_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "trusty/errors.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t storage_session_t;
typedef uint64_t file_handle_t;
typedef int64_t storage_off_t;

// The storage port of a trusted application's tamper-detecting storage.
#define STORAGE_CLIENT_TD_PORT "com.android.trusty.storage.client.td"

// storage_open_file flags.
#define STORAGE_FILE_OPEN_CREATE 0x1u            // create the file when it is missing
#define STORAGE_FILE_OPEN_CREATE_EXCLUSIVE 0x2u  // with CREATE: refuse an existing file
#define STORAGE_FILE_OPEN_TRUNCATE 0x4u          // empty an existing file

// Operation flags.
#define STORAGE_OP_COMPLETE 0x1u  // commit the session's transaction after the operation

// Opens a session on `port` and writes its handle to *session. Returns 0,
// ERR_NOT_FOUND for an unknown port, ERR_BAD_STATE when there is no runtime
// directory, ERR_NOT_ALLOWED when the storage directory is not private to
// this user, or ERR_IO; *session is written only on success.
int32_t storage_open_session(storage_session_t* session, const char* port);

// Drops the session's uncommitted changes, closes its open files and the
// session. An unknown handle is ignored.
void storage_close_session(storage_session_t session);

// Opens the file `name` and writes its handle to *handle. With
// STORAGE_FILE_OPEN_CREATE a missing file is created empty; an existing file
// keeps its content unless STORAGE_FILE_OPEN_TRUNCATE is given. Returns 0;
// ERR_NOT_FOUND (missing, no create flag), ERR_ALREADY_EXISTS (exclusive
// create of an existing file), ERR_NOT_VALID (empty name or one too long for
// the store), ERR_NOT_ALLOWED (the host file is not a regular file, e.g. a
// symbolic link), ERR_BAD_HANDLE or ERR_IO. *handle is written only on
// success. `opflags` may hold STORAGE_OP_COMPLETE.
int32_t storage_open_file(storage_session_t session, file_handle_t* handle, const char* name,
                          uint32_t flags, uint32_t opflags);

// Closes a file handle; its changes stay in the session's transaction. An
// unknown handle is ignored.
void storage_close_file(file_handle_t handle);

// Deletes the file `name`. Returns 0, ERR_NOT_FOUND when it does not exist,
// ERR_NOT_VALID, ERR_BAD_HANDLE or ERR_IO. Handles still open on the file
// answer ERR_NOT_FOUND from then on.
int32_t storage_delete_file(storage_session_t session, const char* name, uint32_t opflags);

// Reads up to `size` bytes from offset `offset` into `buffer`. Returns the
// number of bytes read: fewer than size at the end of the file, 0 at or
// beyond it; or ERR_INVALID_ARGS, ERR_BAD_HANDLE, ERR_NOT_FOUND or ERR_IO.
int64_t storage_read(file_handle_t handle, storage_off_t offset, void* buffer, size_t size);

// Writes `size` bytes at `offset`; the file grows to max(its size,
// offset + size), a gap reading as zero bytes. Returns the number of bytes
// written, or ERR_INVALID_ARGS, ERR_BAD_HANDLE, ERR_NOT_FOUND or ERR_IO (a
// failed commit: the session's transaction is then dropped).
int64_t storage_write(file_handle_t handle, storage_off_t offset, const void* buffer, size_t size,
                      uint32_t opflags);

// Writes the file's size to *size. Returns 0, ERR_BAD_HANDLE, ERR_NOT_FOUND
// or ERR_IO; *size is written only on success.
int32_t storage_get_file_size(file_handle_t handle, uint64_t* size);

// Commits (complete true) or drops (false) the session's transaction.
// Returns 0, ERR_BAD_HANDLE, or ERR_IO when the commit failed (the
// transaction is then dropped).
int32_t storage_end_transaction(storage_session_t session, bool complete);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_STORAGE_H_
