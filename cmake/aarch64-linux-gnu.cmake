# Cross build for 64-bit Arm with Debian's cross compiler against the arm64 multiarch packages
# (dpkg --add-architecture arm64; zlib1g-dev:arm64, libssl-dev:arm64, libgtest-dev:arm64, libgmock-dev:arm64,
# libstdc++6:arm64). Programs built here run on the host through qemu-user; with the arm64 runtime installed
# under /lib/aarch64-linux-gnu the emulator finds the loader and libraries itself, so it is given no -L prefix
# (Debian 12's qemu hangs dynamically linked programs at fork() when pointed at the cross compiler's sysroot).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The multiarch packages live in the host's own tree, in their architecture's folders, so there is no separate
# root to search. pkg-config (which FindOpenSSL consults first) must read the arm64 .pc files, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})

find_program(OTP_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${OTP_QEMU_AARCH64})
