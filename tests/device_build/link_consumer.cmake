# Links the programs of tests/consumer against an installed device tree with the device's toolchain, as an
# integrator would: through the CMake package (MODE=cmake) or through pkg-config (MODE=pkgconfig), pointing the
# link at the phone's libraries with -Wl,-rpath-link (here the link-only stand-ins in STUBS/lib).
#   cmake -DMODE=... -DSOURCE_DIR=... -DTREE=... -DPREFIX=... -DSTUBS=... -DWORK=... -DGENERATOR=...
#         -DTOOLCHAIN_FILE=... -P link_consumer.cmake
set(rpath_link "-Wl,-rpath-link,${STUBS}/lib")
file(MAKE_DIRECTORY ${WORK})

if(MODE STREQUAL "cmake")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK}/tree -G ${GENERATOR}
        -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DCMAKE_PREFIX_PATH=${PREFIX} "-DCMAKE_EXE_LINKER_FLAGS=${rpath_link}"
        COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/tree --target consumer COMMAND_ERROR_IS_FATAL ANY)
    set(program ${WORK}/tree/consumer)
elseif(MODE STREQUAL "pkgconfig")
    # Only the installed .pc files: the link must not lean on the build machine's zlib.pc or libcrypto.pc.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH PKG_CONFIG_LIBDIR=${PREFIX}/lib/pkgconfig
        pkg-config --cflags --libs camera_oem_otp
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    include(${TREE}/CMakeFiles/${CMAKE_VERSION}/CMakeCCompiler.cmake)
    set(program ${WORK}/demo)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -Wall -Wextra -Werror ${SOURCE_DIR}/tests/consumer/demo.c
        ${flags} ${rpath_link} -o ${program} COMMAND_ERROR_IS_FATAL ANY)
else()
    message(FATAL_ERROR "MODE must be cmake or pkgconfig")
endif()

execute_process(COMMAND readelf -dW ${program} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
if(NOT dynamic MATCHES "NEEDED[^\n]*\\[libcamera_oem_otp\\.so\\]")
    message(FATAL_ERROR "${program} does not need libcamera_oem_otp.so:\n${dynamic}")
endif()
message(STATUS "linked ${program}")
