# musl and libc++ for aarch64 with zig 0.11 (see zig-musl.cmake).
set(OTP_MUSL_TARGET aarch64-linux-musl)
include("${CMAKE_CURRENT_LIST_DIR}/zig-musl.cmake")
