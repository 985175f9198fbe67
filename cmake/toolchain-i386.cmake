# 32-bit x86 build with the host gcc/g++ (gcc-multilib, g++-multilib): the
# same 32-bit int, long and pointer as the phone's ARM, so code that depends
# on the width of a pointer or of long fails here as it would there.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Floating point in SSE2 registers, rounded to its type at every step as on
# the phone's VFP, not in the x87's 80-bit registers.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)

# The multilib packages put their 32-bit libraries in /usr/lib32; never let a
# find_library or find_package settle on a 64-bit one instead.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)

# 32-bit libraries that multilib lacks (libcrypto: libssl-dev:i386, which
# scripts/setup installs from Debian's i386 foreign architecture) live in
# /usr/lib/i386-linux-gnu, with their pkg-config files; a pkg-config query
# must never answer with the 64-bit ones.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/lib32/pkgconfig:/usr/share/pkgconfig")
