# The digest's failure paths: every SHA256_Final of the static camera library failing in turn (a link-time wrap in
# the test), and the first digest of a fresh process with libcrypto's allocations failing (a child program that
# installs libcrypto's allocation hooks before anything else runs).
add_executable(digest_first_use_child ${CMAKE_CURRENT_SOURCE_DIR}/digest_first_use_child.cpp)
target_link_libraries(digest_first_use_child PRIVATE camera_oem_otp OpenSSL::Crypto otp_warnings)
set_target_properties(digest_first_use_child PROPERTIES BUILD_RPATH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")

otp_add_test(digest_failure_test)
target_link_options(digest_failure_test PRIVATE -Wl,--wrap=SHA256_Final -Wl,--wrap=SHA256)
target_compile_definitions(digest_failure_test PRIVATE OTP_DIGEST_CHILD="$<TARGET_FILE:digest_first_use_child>")
add_dependencies(digest_failure_test digest_first_use_child)
