# FreeFunc's test sees the library's free() calls: the link routes free() through a wrapper in the test.
otp_add_test(${CMAKE_CURRENT_SOURCE_DIR}/body_access_test.cpp)
target_link_options(body_access_test PRIVATE -Wl,--wrap=free)
list(APPEND OTP_TESTS_WITH_OPTIONS body_access_test)
