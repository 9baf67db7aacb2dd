# otpctl's tests run the built tool, and one installs the tree into a temporary prefix and builds a consumer
# project against it with this build's compiler and toolchain; they need the tool's path, the build tree and the
# flags a consumer must share with it.
find_package(nlohmann_json 3 REQUIRED)
otp_add_test(otpctl_test LABELS cli LIBS nlohmann_json::nlohmann_json)
add_dependencies(otpctl_test otpctl)
set(OTPCTL_CONSUMER_FLAGS "")
if(OTP_SANITIZE STREQUAL "address")
    set(OTPCTL_CONSUMER_FLAGS "-fsanitize=address,undefined")
elseif(OTP_SANITIZE STREQUAL "thread")
    set(OTPCTL_CONSUMER_FLAGS "-fsanitize=thread")
endif()
target_compile_definitions(otpctl_test PRIVATE
    OTPCTL_PATH="$<TARGET_FILE:otpctl>"
    OTP_BUILD_TREE="${CMAKE_BINARY_DIR}"
    OTP_PROJECT_VERSION="${PROJECT_VERSION}"
    OTP_CMAKE_COMMAND="${CMAKE_COMMAND}"
    OTP_CMAKE_GENERATOR="${CMAKE_GENERATOR}"
    OTP_CONSUMER_COMPILER="${CMAKE_CXX_COMPILER}"
    OTP_CONSUMER_C_COMPILER="${CMAKE_C_COMPILER}"
    OTP_CONSUMER_TOOLCHAIN="${CMAKE_TOOLCHAIN_FILE}"
    OTP_CONSUMER_FLAGS="${OTPCTL_CONSUMER_FLAGS}")

# otpctl inside a test process: its allocations fail one by one there (a replaced operator new), and its file
# helpers are called directly.
otp_add_test(otpctl_alloc_test LIBS otpctl_core nlohmann_json::nlohmann_json)
