# The compile and link flags the device build shares with the GN component (BUILD.gn reads the same
# device_flags.json):
#   hardening_cflags[_arm64], hardening_ldflags  the device's hardening: stack protector, fortified C-library
#                                                calls, branch protection on arm64, relocations read-only and
#                                                bound at load
#   library_ldflags                              the camera library's own link in every build: its calls to its
#                                                exported functions bind inside it, nothing is left undefined,
#                                                and it carries a build ID (the platform log names it by that)
# Sets OTP_HARDENING_COMPILE_OPTIONS, OTP_HARDENING_LINK_OPTIONS and OTP_LIBRARY_LINK_OPTIONS.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/device_flags.json)
file(READ ${CMAKE_CURRENT_LIST_DIR}/device_flags.json otp_device_flags_json)

# otp_flags_from_json(<out> <key>): the JSON array <key> as a CMake list.
function(otp_flags_from_json out key)
    string(JSON count LENGTH "${otp_device_flags_json}" ${key})
    set(flags "")
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
            string(JSON flag GET "${otp_device_flags_json}" ${key} ${i})
            list(APPEND flags "${flag}")
        endforeach()
    endif()
    set(${out} "${flags}" PARENT_SCOPE)
endfunction()

otp_flags_from_json(OTP_HARDENING_COMPILE_OPTIONS hardening_cflags)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    otp_flags_from_json(otp_arm64_flags hardening_cflags_arm64)
    list(APPEND OTP_HARDENING_COMPILE_OPTIONS ${otp_arm64_flags})
endif()
otp_flags_from_json(OTP_HARDENING_LINK_OPTIONS hardening_ldflags)
otp_flags_from_json(OTP_LIBRARY_LINK_OPTIONS library_ldflags)
