# The small-copy helper's own test reaches its internal header: each inline routine, the portable one included
# where the processor would take another path.
otp_add_test(${CMAKE_CURRENT_SOURCE_DIR}/bounds_mem_small_copy_test.cpp LABELS bounds_checked)
target_include_directories(bounds_mem_small_copy_test PRIVATE ${PROJECT_SOURCE_DIR}/bounds_checked/src)
list(APPEND OTP_TESTS_WITH_OPTIONS bounds_mem_small_copy_test)
