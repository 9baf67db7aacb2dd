# The event stand-in's own tests link it directly; they include concurrent senders.
otp_add_test(${CMAKE_CURRENT_SOURCE_DIR}/beaconix_test.cpp LABELS concurrency LIBS beaconix)
list(APPEND OTP_TESTS_WITH_OPTIONS beaconix_test)

# An event library without one of its five functions, under the name the camera library loads; the use-case
# tests place it beside a copy of the camera library.
add_library(usecase_event_partial_beaconix SHARED ${CMAKE_CURRENT_SOURCE_DIR}/usecase_event_partial_beaconix.cpp
    $<TARGET_OBJECTS:beaconix_event_log>)
target_include_directories(usecase_event_partial_beaconix PRIVATE ${PROJECT_SOURCE_DIR}/platform/host/beaconix)
target_link_libraries(usecase_event_partial_beaconix PRIVATE otp_device_path otp_warnings)
set_target_properties(usecase_event_partial_beaconix PROPERTIES OUTPUT_NAME beaconix
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/partial_beaconix)

# And one whose creator returns no event object.
add_library(usecase_event_null_beaconix SHARED ${CMAKE_CURRENT_SOURCE_DIR}/usecase_event_null_beaconix.cpp)
target_include_directories(usecase_event_null_beaconix PRIVATE ${PROJECT_SOURCE_DIR}/platform/host/beaconix)
target_link_libraries(usecase_event_null_beaconix PRIVATE otp_warnings)
set_target_properties(usecase_event_null_beaconix PROPERTIES OUTPUT_NAME beaconix
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/null_beaconix)

# The child process that drives a copy of the camera library.
add_executable(usecase_event_child ${CMAKE_CURRENT_SOURCE_DIR}/usecase_event_child.cpp)
target_link_libraries(usecase_event_child PRIVATE otp_warnings ${CMAKE_DL_LIBS})

# Registered like otp_add_test does, plus LD_LIBRARY_PATH: the sanitizers' dlopen wrapper makes the loader search
# as if the sanitizer runtime had called dlopen, so the RUNPATH of the caller no longer finds the event library.
# Run outside ctest, a sanitizer build of this test needs LD_LIBRARY_PATH set to the library folder likewise.
add_executable(usecase_event_test ${CMAKE_CURRENT_SOURCE_DIR}/usecase_event_test.cpp)
target_link_libraries(usecase_event_test PRIVATE otp_test_support GTest::gtest_main otp_warnings)
target_compile_definitions(usecase_event_test PRIVATE ${OTP_TEST_DEFINITIONS}
    OTP_PARTIAL_BEACONIX_LIB="$<TARGET_FILE:usecase_event_partial_beaconix>"
    OTP_NULL_EVENT_BEACONIX_LIB="$<TARGET_FILE:usecase_event_null_beaconix>"
    OTP_USECASE_CHILD="$<TARGET_FILE:usecase_event_child>")
set_target_properties(usecase_event_test PROPERTIES BUILD_RPATH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
add_dependencies(usecase_event_test camera_oem_otp beaconix provbank_shared usecase_event_partial_beaconix
    usecase_event_null_beaconix usecase_event_child)
gtest_discover_tests(usecase_event_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS concurrency ENVIRONMENT "LD_LIBRARY_PATH=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
list(APPEND OTP_TESTS_WITH_OPTIONS usecase_event_test)
