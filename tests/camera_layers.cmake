# The camera code's layers, checked on the objects this build made: every call from one object into another (or
# into the provbank library) must be one that src/camera_layers.txt allows, and the README's table must name the
# same units. It reads the objects with the toolchain's own nm, so it runs in every preset.
set(OTP_CAMERA_OBJECTS_FILE ${CMAKE_CURRENT_BINARY_DIR}/camera_layers_objects.txt)
file(GENERATE OUTPUT ${OTP_CAMERA_OBJECTS_FILE} CONTENT "$<JOIN:$<TARGET_OBJECTS:otp_core>,\n>\n")
add_test(NAME camera_layers COMMAND ${CMAKE_COMMAND}
    -DNM=${CMAKE_NM} -DLAYERS=${PROJECT_SOURCE_DIR}/src/camera_layers.txt -DREADME=${PROJECT_SOURCE_DIR}/README.md
    -DOBJECTS_FILE=${OTP_CAMERA_OBJECTS_FILE} -DPROVBANK_LIB=$<TARGET_FILE:provbank_shared>
    -P ${CMAKE_CURRENT_SOURCE_DIR}/camera_layers/check_layers.cmake)
set_tests_properties(camera_layers PROPERTIES LABELS layers)
