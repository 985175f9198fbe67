// Test access to committed secure-storage files, past the application's
// file layer: what a file holds, and writing one whole.
#ifndef FINGERPRINT_TA_STORAGE_TESTS_STORAGE_FILES_H_
#define FINGERPRINT_TA_STORAGE_TESTS_STORAGE_FILES_H_

#include <stdint.h>

#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Committed content of a storage file; empty, with *missing set when
// given, when there is none.
Bytes StoredFile(const std::string& name, bool* missing = nullptr);

// Replaces the file's content with `content` in one committed write
// (a gtest failure when storage refuses).
void PutFile(const std::string& name, const Bytes& content);

#endif  // FINGERPRINT_TA_STORAGE_TESTS_STORAGE_FILES_H_
