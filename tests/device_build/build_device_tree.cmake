# Builds and installs the device build of the camera library alone (OTP_HOST_SIMULATION=OFF, hardened, as the
# device preset has it) with a toolchain file, and beside it the link-only stand-ins of the phone's libraries
# that a consumer's link needs:
#   cmake -DSOURCE_DIR=... -DTREE=... -DPREFIX=... -DSTUBS=... -DGENERATOR=... -DTOOLCHAIN_FILE=...
#         -P build_device_tree.cmake
# The trees are kept between runs, so a second run only rebuilds what changed. TREE/startup_files.txt lists the
# toolchain's start-up objects that a shared library is linked with.
set(options -DCMAKE_BUILD_TYPE=Release -DOTP_HOST_SIMULATION=OFF -DOTP_HARDEN=ON -DOTP_BUILD_TESTS=OFF
    -DOTP_BUILD_BENCH=OFF -DOTP_BUILD_TOOLS=OFF -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})

# A tree configured with another toolchain keeps its compilers whatever the command line says: start it afresh.
if(EXISTS ${TREE}/CMakeCache.txt)
    load_cache(${TREE} READ_WITH_PREFIX cached_ CMAKE_TOOLCHAIN_FILE)
    if(NOT cached_CMAKE_TOOLCHAIN_FILE STREQUAL TOOLCHAIN_FILE)
        file(REMOVE_RECURSE ${TREE})
    endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${TREE} -G ${GENERATOR} ${options}
    COMMAND_ERROR_IS_FATAL ANY)
# A few jobs only: the rest of the suite runs beside this build.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE} --target camera_oem_otp --parallel 4
    COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${TREE} --prefix ${PREFIX} COMMAND_ERROR_IS_FATAL ANY)

# The C compiler the tree found (a toolchain file's compiler is not cached).
include(${TREE}/CMakeFiles/${CMAKE_VERSION}/CMakeCCompiler.cmake)
set(startup "")
foreach(object IN ITEMS crti.o crtbeginS.o crtendS.o crtn.o)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=${object} OUTPUT_VARIABLE path
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
        string(APPEND startup "${path}\n")
    endif()
endforeach()
file(WRITE ${TREE}/startup_files.txt "${startup}")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/device_build/platform_stubs -B ${STUBS}/tree
    -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_LIBRARY_OUTPUT_DIRECTORY=${STUBS}/lib -DOTP_PLATFORM_INCLUDE_DIR=${SOURCE_DIR}/platform/include
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${STUBS}/tree COMMAND_ERROR_IS_FATAL ANY)
