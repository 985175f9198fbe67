// Escaping of storage names into flat host file names.
#include "storage_store.h"

#include "trusty/storage_host.h"

namespace trusty_storage {

namespace {

// Maps a storage name to one flat file name, byte by byte. Since '%' is itself escaped, two
// different names cannot share a host name.
bool KeptAsIs(unsigned char c, bool first) {
  if (c == '.') return !first;  // no hidden names, no "." or ".."
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::string EscapeName(const char* name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string host;
  if (name == nullptr) return host;
  for (const char* p = name; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (KeptAsIs(c, p == name)) {
      host.push_back(static_cast<char>(c));
    } else {
      host.push_back('%');
      // High half first: '/' is 0x2F and becomes "%2F".
      host.push_back(kHex[c >> 4]);
      host.push_back(kHex[c & 0xF]);
    }
    // Tested after each byte, so an overlong name stops early and gives the same "" as an empty
    // one.
    if (host.size() > TRUSTY_STORAGE_MAX_HOST_NAME) return std::string();
  }
  return host;
}

}  // namespace trusty_storage
