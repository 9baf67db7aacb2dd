# The GN component (BUILD.gn) built three ways with the stand-in templates of tests/gn and compared with the
# CMake build (tests/gn/check). Registered once, in the host gcc build without sanitizers (the default preset),
# where GN, both arm64 compilers and Python are at hand (scripts/setup --ci).
find_program(OTP_GN gn)
find_program(OTP_PYTHON3 python3)
find_program(OTP_CLANGXX clang++)
if(NOT CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND OTP_SANITIZE STREQUAL "" AND OTP_GN
   AND OTP_PYTHON3 AND OTP_CLANGXX AND OTP_AARCH64_CXX)
    add_test(NAME gn_component COMMAND ${OTP_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/gn/check ${CMAKE_BINARY_DIR}/gn)
    set_tests_properties(gn_component PROPERTIES LABELS gn TIMEOUT 600)
endif()
