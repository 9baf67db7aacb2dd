# An event library without one of its five functions, under the name the camera library loads; the use-case
# tests place it beside a copy of the camera library.
add_library(usecase_event_partial_beaconix SHARED ${CMAKE_CURRENT_SOURCE_DIR}/usecase_event_partial_beaconix.cpp
    $<TARGET_OBJECTS:beaconix_event_log>)
target_include_directories(usecase_event_partial_beaconix PRIVATE ${PROJECT_SOURCE_DIR}/platform/host/beaconix)
target_link_libraries(usecase_event_partial_beaconix PRIVATE otp_device_path otp_platform_interfaces otp_warnings)
set_target_properties(usecase_event_partial_beaconix PROPERTIES OUTPUT_NAME beaconix
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/partial_beaconix)

# And one whose creator returns no event object.
add_library(usecase_event_null_beaconix SHARED ${CMAKE_CURRENT_SOURCE_DIR}/usecase_event_null_beaconix.cpp)
target_include_directories(usecase_event_null_beaconix PRIVATE ${PROJECT_SOURCE_DIR}/platform/host/beaconix)
target_link_libraries(usecase_event_null_beaconix PRIVATE otp_platform_interfaces otp_warnings)
set_target_properties(usecase_event_null_beaconix PROPERTIES OUTPUT_NAME beaconix
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/null_beaconix)

# The child process that drives a copy of the camera library.
add_executable(usecase_event_child ${CMAKE_CURRENT_SOURCE_DIR}/usecase_event_child.cpp)
target_link_libraries(usecase_event_child PRIVATE otp_warnings ${CMAKE_DL_LIBS})

# LD_LIBRARY_PATH: the sanitizers' dlopen wrapper makes the loader search as if the sanitizer runtime had called
# dlopen, so the RUNPATH of the caller no longer finds the event library. Run outside ctest, a sanitizer build of
# this test needs LD_LIBRARY_PATH set to the library folder likewise.
otp_add_test(usecase_event_test LABELS concurrency ENVIRONMENT "LD_LIBRARY_PATH=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
target_compile_definitions(usecase_event_test PRIVATE
    OTP_PARTIAL_BEACONIX_LIB="$<TARGET_FILE:usecase_event_partial_beaconix>"
    OTP_NULL_EVENT_BEACONIX_LIB="$<TARGET_FILE:usecase_event_null_beaconix>"
    OTP_USECASE_CHILD="$<TARGET_FILE:usecase_event_child>")
add_dependencies(usecase_event_test usecase_event_partial_beaconix usecase_event_null_beaconix usecase_event_child)
