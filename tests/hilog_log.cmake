# The device's log path on the host: a test linked against the copy of the camera library that logs through the
# platform log's interface, and against the recording stand-in of that log.
if(TARGET camera_oem_otp_hilog)
    # Not against the test support library: its static copy of the camera code would stand in for the library's.
    add_executable(hilog_log_test ${CMAKE_CURRENT_SOURCE_DIR}/hilog_log_test.cpp)
    target_link_libraries(hilog_log_test PRIVATE camera_oem_otp_hilog hilog otp_test_elf_file GTest::gtest_main
        otp_warnings)
    target_include_directories(hilog_log_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/host)
    target_compile_definitions(hilog_log_test PRIVATE OTP_CAMERA_HILOG_LIB="$<TARGET_FILE:camera_oem_otp_hilog>")
    set_target_properties(hilog_log_test PROPERTIES BUILD_RPATH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
    gtest_discover_tests(hilog_log_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS log)
endif()
