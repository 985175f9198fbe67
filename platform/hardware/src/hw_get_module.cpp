// Module loader: "<dir>/<id>.default.so", loaded once per process by the
// dynamic linker (a second load of the same file returns the same record).
#include <dlfcn.h>
#include <hardware/hardware.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string ModuleDirectory() {
  const char* configured = std::getenv(HAL_MODULE_DIR_ENV);
  return (configured && *configured) ? configured : HAL_DEFAULT_MODULE_DIR;
}

}  // namespace

extern "C" int hw_get_module(const char* id, const struct hw_module_t** module) {
  if (!id || !module) return -EINVAL;
  const std::string path = ModuleDirectory() + "/" + id + ".default.so";
  if (access(path.c_str(), R_OK) != 0) return -ENOENT;
  void* dso = dlopen(path.c_str(), RTLD_NOW);
  if (!dso) return -EINVAL;
  auto* record = static_cast<hw_module_t*>(dlsym(dso, HAL_MODULE_INFO_SYM_AS_STR));
  if (!record || !record->id || std::strcmp(record->id, id) != 0) {
    dlclose(dso);
    return -EINVAL;
  }
  record->dso = dso;
  *module = record;
  return 0;
}
