# The camera code's layers, checked on the objects this build made: every call from one object into another (or
# into the provbank library) must be one that src/camera_layers.txt allows, and the README's table must name the
# same units. It reads the objects with the toolchain's own nm, so it runs in every preset.
set(OTP_CAMERA_LAYERS ${PROJECT_SOURCE_DIR}/src/camera_layers.txt)
set(OTP_CAMERA_OBJECTS_FILE ${CMAKE_CURRENT_BINARY_DIR}/camera_layers_objects.txt)
file(GENERATE OUTPUT ${OTP_CAMERA_OBJECTS_FILE} CONTENT "$<JOIN:$<TARGET_OBJECTS:otp_core>,\n>\n")

# otp_add_layers_test(<name> <table>): the check of this build's objects against <table>.
function(otp_add_layers_test name table)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND}
        -DNM=${CMAKE_NM} -DLAYERS=${table} -DREADME=${PROJECT_SOURCE_DIR}/README.md
        -DOBJECTS_FILE=${OTP_CAMERA_OBJECTS_FILE} -DPROVBANK_LIB=$<TARGET_FILE:provbank_shared>
        -P ${CMAKE_CURRENT_SOURCE_DIR}/camera_layers/check_layers.cmake)
    set_tests_properties(${name} PROPERTIES LABELS layers)
endfunction()
otp_add_layers_test(camera_layers ${OTP_CAMERA_LAYERS})

# The check itself, on tables that each deny one call the code really makes: the call must be refused, by name.
# otp_add_layers_refusal(<name> <regex> <replacement> <expected output>) edits the table with the regex.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OTP_CAMERA_LAYERS})
file(READ ${OTP_CAMERA_LAYERS} OTP_CAMERA_LAYERS_TEXT)
function(otp_add_layers_refusal name regex replacement expected)
    string(REGEX REPLACE "${regex}" "${replacement}" denied "${OTP_CAMERA_LAYERS_TEXT}")
    if(denied STREQUAL OTP_CAMERA_LAYERS_TEXT)
        message(FATAL_ERROR "camera_layers.cmake: \"${regex}\" no longer changes ${OTP_CAMERA_LAYERS}")
    endif()
    set(table ${CMAKE_CURRENT_BINARY_DIR}/camera_layers_${name}.txt)
    file(WRITE ${table} "${denied}")
    otp_add_layers_test(camera_layers_refuses_${name} ${table})
    set_tests_properties(camera_layers_refuses_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
endfunction()
# Record access without the provbank library.
otp_add_layers_refusal(provbank "position_table partition_lock provbank" "position_table partition_lock"
    "camera_oem_interface/record_access [^\n]* calls rmt_provbank_[a-z_]+ of the provbank library")
# The integrity checks in the layer of the header record and the fuse ID, which they call.
otp_add_layers_refusal(same_layer "\n3 (\\| camera_oem_interface/integrity_checks)" "\n2 \\1"
    "camera_oem_interface/integrity_checks \\(layer 2[^\n]* calls [^\n]* of camera_oem_interface/[a-z_]+ \\(layer 2\\)")
