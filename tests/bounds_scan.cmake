# The scanning-engine tests reach the engine's internal headers (ScanSource, SecInputS, the range rules).
file(GLOB OTP_BOUNDS_SCAN_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bounds_scan*_test.cpp)
foreach(source IN LISTS OTP_BOUNDS_SCAN_TESTS)
    get_filename_component(name ${source} NAME_WE)
    otp_add_test(${source} LABELS bounds_checked)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bounds_checked/src)
    list(APPEND OTP_TESTS_WITH_OPTIONS ${name})
endforeach()

# Threads sharing one stream: each call holds the stream's lock.
otp_add_test(${CMAKE_CURRENT_SOURCE_DIR}/scan_stream_lock_test.cpp LABELS concurrency)
list(APPEND OTP_TESTS_WITH_OPTIONS scan_stream_lock_test)
