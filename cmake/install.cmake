# Installation: the camera library, its two public headers, the host stand-ins it loads, otpctl and its manual
# page, a CMake package so that another project can find_package(camera_oem_otp) and link
# camera_oem_otp::camera_oem_otp, and a pkg-config file for projects built with plain Makefiles.
# Everything lands in one prefix: the libraries find each other (and the run-time-loaded event stand-in) through
# $ORIGIN, and otpctl finds them through $ORIGIN/../<libdir>.
include(CMakePackageConfigHelpers)

set(OTP_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/camera_oem_otp)

# The stand-ins serve tests and the simulated device; the phone has its own libraries.
set(OTP_INSTALLED_LIBRARIES camera_oem_otp)
if(OTP_HOST_SIMULATION)
    list(APPEND OTP_INSTALLED_LIBRARIES provbank_shared beaconix)
endif()
install(TARGETS ${OTP_INSTALLED_LIBRARIES}
    EXPORT camera_oem_otpTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/camera_oem_interface.h
              ${PROJECT_SOURCE_DIR}/bounds_checked/include/bounds_checked.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET otpctl)
    install(TARGETS otpctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET otpctl_man_page)
    install(FILES ${PROJECT_BINARY_DIR}/tools/otpctl/otpctl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(EXPORT camera_oem_otpTargets NAMESPACE camera_oem_otp:: DESTINATION ${OTP_PACKAGE_DIR})
if(OTP_HOST_SIMULATION)
    set(OTP_PACKAGE_CONTENTS "the camera OTP store library and the host stand-ins it loads
# (libprovbank_shared.so, libbeaconix.so). The library's own dependencies are linked into it; a consumer needs
# none of them to build.")
else()
    set(OTP_PACKAGE_CONTENTS "the camera OTP store library as the phone has it. It needs the phone's
# libprovbank_shared.so and libhilog.so by name: a consumer's link finds them in the phone's sysroot
# (-Wl,-rpath-link,DIR).")
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/camera_oem_otpConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/camera_oem_otpConfig.cmake
    INSTALL_DESTINATION ${OTP_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/camera_oem_otpConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/camera_oem_otpConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/camera_oem_otpConfigVersion.cmake
    DESTINATION ${OTP_PACKAGE_DIR})

# pkg-config: the library and its headers; zlib and libcrypto for static links only, as plain libraries, so that
# a dynamic link needs no zlib.pc or libcrypto.pc (the .so names its own dependencies).
file(RELATIVE_PATH OTP_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" OTP_PC_PREFIX_FROM_PCDIR "${OTP_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/camera_oem_otp.pc.in ${CMAKE_CURRENT_BINARY_DIR}/camera_oem_otp.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/camera_oem_otp.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
