# Writes otpctl's manual page as the tool prints it: OUTPUT from `TOOL --man-page`, run under EMULATOR (empty
# unless cross-compiled). Written beside and renamed, so a failed run leaves no half page for the install.
execute_process(COMMAND ${EMULATOR} ${TOOL} --man-page OUTPUT_FILE ${OUTPUT}.new RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT}.new)
    message(FATAL_ERROR "${TOOL} --man-page failed (${result})")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
