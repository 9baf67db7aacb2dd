# The device build (OTP_HOST_SIMULATION=OFF, hardened) of the library alone, made with a toolchain file in a tree
# of its own by a setup test, then checked as it is installed (what lands in the prefix, its dynamic section,
# its hardening, its exports) and linked against by the consumer programs through both packages.
#
# otp_add_device_build(<name> <toolchain file> [NO_FORTIFIED_RUNTIME]): the tests <name>_setup,
# <name>_consumer_cmake, <name>_consumer_pkgconfig and those of the executable <name>_test, labelled device.
# NO_FORTIFIED_RUNTIME: the C library has no checked forms for _FORTIFY_SOURCE to call (musl).
function(otp_add_device_build name toolchain)
    cmake_parse_arguments(ARG "NO_FORTIFIED_RUNTIME" "" "" ${ARGN})
    set(dir ${CMAKE_BINARY_DIR}/${name})
    set(script_args -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DTREE=${dir}/tree -DPREFIX=${dir}/prefix -DSTUBS=${dir}/stubs
        -DGENERATOR=${CMAKE_GENERATOR} -DTOOLCHAIN_FILE=${toolchain})
    add_test(NAME ${name}_setup COMMAND ${CMAKE_COMMAND} ${script_args}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/device_build/build_device_tree.cmake)
    set_tests_properties(${name}_setup PROPERTIES FIXTURES_SETUP ${name} LABELS device TIMEOUT 900)
    foreach(mode IN ITEMS cmake pkgconfig)
        add_test(NAME ${name}_consumer_${mode} COMMAND ${CMAKE_COMMAND} ${script_args} -DMODE=${mode}
            -DWORK=${dir}/consumer_${mode} -P ${CMAKE_CURRENT_SOURCE_DIR}/device_build/link_consumer.cmake)
        set_tests_properties(${name}_consumer_${mode} PROPERTIES FIXTURES_REQUIRED ${name} LABELS device TIMEOUT 300)
    endforeach()

    add_executable(${name}_test ${CMAKE_CURRENT_SOURCE_DIR}/device_build_test.cpp)
    target_link_libraries(${name}_test PRIVATE otp_test_support GTest::gtest_main otp_warnings)
    target_compile_definitions(${name}_test PRIVATE ${OTP_TEST_DEFINITIONS}
        OTP_DEVICE_PREFIX="${dir}/prefix" OTP_DEVICE_TREE="${dir}/tree"
        OTP_DEVICE_FORTIFIED_RUNTIME=$<NOT:$<BOOL:${ARG_NO_FORTIFIED_RUNTIME}>>)
    add_dependencies(${name}_test camera_oem_otp)
    gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX ${name}/
        PROPERTIES LABELS device FIXTURES_REQUIRED ${name})
endfunction()

# The phone's build: aarch64 with Debian's cross compiler, where it is installed (scripts/setup --ci).
find_program(OTP_AARCH64_CXX aarch64-linux-gnu-g++)
if(OTP_AARCH64_CXX)
    otp_add_device_build(device_build ${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake)
else()
    message(STATUS "aarch64-linux-gnu-g++ not found: the device build's tests are not registered")
endif()
# The phone's runtime: the same device tree made with this build's own musl toolchain for aarch64.
if(CMAKE_TOOLCHAIN_FILE MATCHES "aarch64-linux-musl\\.cmake$")
    otp_add_device_build(device_build_musl ${CMAKE_TOOLCHAIN_FILE} NO_FORTIFIED_RUNTIME)
endif()
