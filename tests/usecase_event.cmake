# The event stand-in's own tests link it directly; they include concurrent senders.
otp_add_test(${CMAKE_CURRENT_SOURCE_DIR}/beaconix_test.cpp LABELS concurrency LIBS beaconix)
list(APPEND OTP_TESTS_WITH_OPTIONS beaconix_test)
