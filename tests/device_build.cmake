# The device build (OTP_HOST_SIMULATION=OFF) of the library alone, made in a tree of its own by a setup test,
# then checked as it is installed: what lands in the prefix, its dynamic section, its exports.
set(OTP_DEVICE_BUILD_DIR ${CMAKE_BINARY_DIR}/device_build)
add_test(NAME device_build_setup COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DTREE=${OTP_DEVICE_BUILD_DIR}/tree -DPREFIX=${OTP_DEVICE_BUILD_DIR}/prefix
    -DGENERATOR=${CMAKE_GENERATOR} -DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
    "-DC_FLAGS=${CMAKE_C_FLAGS}" "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/device_build/build_device_tree.cmake)
set_tests_properties(device_build_setup PROPERTIES FIXTURES_SETUP device_build LABELS device TIMEOUT 900)

add_executable(device_build_test ${CMAKE_CURRENT_SOURCE_DIR}/device_build_test.cpp)
target_link_libraries(device_build_test PRIVATE otp_test_support GTest::gtest_main otp_warnings)
target_compile_definitions(device_build_test PRIVATE ${OTP_TEST_DEFINITIONS}
    OTP_DEVICE_PREFIX="${OTP_DEVICE_BUILD_DIR}/prefix" OTP_DEVICE_TREE="${OTP_DEVICE_BUILD_DIR}/tree")
add_dependencies(device_build_test camera_oem_otp)
gtest_discover_tests(device_build_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS device FIXTURES_REQUIRED device_build)
