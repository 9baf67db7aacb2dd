# Builds and installs the device build of the camera library alone (OTP_HOST_SIMULATION=OFF), with the compiler
# or toolchain of the tree that runs the tests:
#   cmake -DSOURCE_DIR=... -DTREE=... -DPREFIX=... -DGENERATOR=... [-DTOOLCHAIN_FILE=...] [-DC_COMPILER=...
#         -DCXX_COMPILER=...] [-DC_FLAGS=... -DCXX_FLAGS=...] -P build_device_tree.cmake
# The tree is kept between runs, so a second run only rebuilds what changed.
set(options -DCMAKE_BUILD_TYPE=Release -DOTP_HOST_SIMULATION=OFF -DOTP_BUILD_TESTS=OFF -DOTP_BUILD_BENCH=OFF
    -DOTP_BUILD_TOOLS=OFF -DCMAKE_INSTALL_LIBDIR=lib "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
if(TOOLCHAIN_FILE)
    list(APPEND options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
else()
    list(APPEND options -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${TREE} -G ${GENERATOR} ${options}
    COMMAND_ERROR_IS_FATAL ANY)
# A few jobs only: the rest of the suite runs beside this build.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE} --target camera_oem_otp --parallel 4
    COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${TREE} --prefix ${PREFIX} COMMAND_ERROR_IS_FATAL ANY)
