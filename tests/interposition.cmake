# The camera library as a shared library in a program that defines memcpy_s, snprintf_s and strcpy_s itself. It
# links nothing of the test support, which carries a static copy of the library's code. The label lets the tsan
# preset, which runs labelled tests only, run it too.
add_executable(interposition_test ${CMAKE_CURRENT_SOURCE_DIR}/interposition_test.cpp)
target_link_libraries(interposition_test PRIVATE camera_oem_otp OpenSSL::Crypto GTest::gtest_main otp_warnings)
set_target_properties(interposition_test PROPERTIES ENABLE_EXPORTS ON BUILD_RPATH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
gtest_discover_tests(interposition_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS interposition)
