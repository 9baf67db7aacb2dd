# The mixed concurrency test runs under the tsan preset as well.
otp_add_test(${CMAKE_CURRENT_SOURCE_DIR}/mixed_concurrency_test.cpp LABELS concurrency)
list(APPEND OTP_TESTS_WITH_OPTIONS mixed_concurrency_test)
