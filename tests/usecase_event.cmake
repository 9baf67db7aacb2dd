# The event stand-in's own tests link it directly; they include concurrent senders.
otp_add_test(${CMAKE_CURRENT_SOURCE_DIR}/beaconix_test.cpp LABELS concurrency LIBS beaconix)
list(APPEND OTP_TESTS_WITH_OPTIONS beaconix_test)

# An event library without one of its five functions, under the name the camera library loads; the use-case
# tests place it beside a copy of the camera library.
add_library(usecase_event_partial_beaconix SHARED ${CMAKE_CURRENT_SOURCE_DIR}/usecase_event_partial_beaconix.cpp
    $<TARGET_OBJECTS:beaconix_event_log>)
target_include_directories(usecase_event_partial_beaconix PRIVATE ${PROJECT_SOURCE_DIR}/platform/host/beaconix)
target_link_libraries(usecase_event_partial_beaconix PRIVATE otp_warnings)
set_target_properties(usecase_event_partial_beaconix PROPERTIES OUTPUT_NAME beaconix
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/partial_beaconix)

otp_add_test(${CMAKE_CURRENT_SOURCE_DIR}/usecase_event_test.cpp LABELS concurrency)
add_dependencies(usecase_event_test usecase_event_partial_beaconix)
target_compile_definitions(usecase_event_test PRIVATE
    OTP_PARTIAL_BEACONIX_LIB="$<TARGET_FILE:usecase_event_partial_beaconix>")
list(APPEND OTP_TESTS_WITH_OPTIONS usecase_event_test)
