# Builds for musl and libc++ with zig 0.11's clang: the phone's own runtime. The including toolchain file sets
# OTP_MUSL_TARGET (x86_64-linux-musl or aarch64-linux-musl). scripts/musl-deps puts the compiler drivers and the
# target's zlib, libcrypto, GoogleTest and header-only libraries under build/musl-deps/<target>, and nothing else
# is searched: the host's glibc headers and libraries must not leak in.
get_filename_component(_otp_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(OTP_MUSL_PREFIX "${_otp_source_dir}/build/musl-deps/${OTP_MUSL_TARGET}")
if(NOT EXISTS "${OTP_MUSL_PREFIX}/.pin")
    message(FATAL_ERROR "No ${OTP_MUSL_TARGET} toolchain in ${OTP_MUSL_PREFIX}: run scripts/setup --with musl "
                        "(or scripts/musl-deps ${OTP_MUSL_TARGET})")
endif()

# For the host's own processor this is no cross build: the programs run here as they are (the manual page is
# written, try_run runs).
string(REGEX REPLACE "-.*" "" _otp_processor "${OTP_MUSL_TARGET}")
if(NOT _otp_processor STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    set(CMAKE_SYSTEM_NAME Linux)
    set(CMAKE_SYSTEM_PROCESSOR ${_otp_processor})
    find_program(OTP_QEMU_${_otp_processor} NAMES qemu-${_otp_processor} qemu-${_otp_processor}-static REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${OTP_QEMU_${_otp_processor}})
endif()

set(CMAKE_C_COMPILER "${OTP_MUSL_PREFIX}/bin/cc")
set(CMAKE_CXX_COMPILER "${OTP_MUSL_PREFIX}/bin/c++")
set(CMAKE_AR "${OTP_MUSL_PREFIX}/bin/ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${OTP_MUSL_PREFIX}/bin/ranlib" CACHE FILEPATH "")

# A prefix the caller names (an installed tree of ours, say) is searched as a root of its own.
set(CMAKE_FIND_ROOT_PATH "${OTP_MUSL_PREFIX}" ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)
# FindOpenSSL asks pkg-config first; the host's .pc files describe the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${OTP_MUSL_PREFIX}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

