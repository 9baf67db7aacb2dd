# Concurrency tests of the OTP store run under the tsan preset as well.
otp_add_test(${CMAKE_CURRENT_SOURCE_DIR}/record_concurrency_test.cpp LABELS concurrency)
list(APPEND OTP_TESTS_WITH_OPTIONS record_concurrency_test)
otp_add_test(${CMAKE_CURRENT_SOURCE_DIR}/partition_lock_test.cpp LABELS concurrency)
list(APPEND OTP_TESTS_WITH_OPTIONS partition_lock_test)
