# The bounds-checked header's size checks: compile cases that must be rejected or must build cleanly with each
# compiler and language, and the fortified calls at run time.

# These suites hand the functions wrong sizes and null destinations on purpose, to check what the library answers;
# the header's compile-time checks would reject exactly those calls.
foreach(target IN ITEMS bounds_strings_test bounds_format_output_test)
    target_compile_definitions(${target} PRIVATE BOUNDS_CHECKED_NO_SIZE_CHECKS)
endforeach()

# The compile cases run with gcc and clang, as C and as C++: the build's own compilers for their family, the other
# family found beside them. A cross build gives clang the cross compiler's target; a cross gcc for a clang build is
# looked up by the target's name.
set(OTP_HEADER_CHECK_DIR ${CMAKE_CURRENT_SOURCE_DIR}/header_checks)
execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE OTP_HEADER_CHECK_TARGET
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
# A compiler given as a driver and its first argument ("zig" "cc") keeps that argument.
foreach(family IN ITEMS gcc clang)
    set(OTP_HEADER_CHECK_${family}_c_FLAGS "")
    set(OTP_HEADER_CHECK_${family}_cxx_FLAGS "")
endforeach()
if(CMAKE_C_COMPILER_ID STREQUAL "GNU")
    set(OTP_HEADER_CHECK_gcc_c ${CMAKE_C_COMPILER})
    set(OTP_HEADER_CHECK_gcc_cxx ${CMAKE_CXX_COMPILER})
    separate_arguments(OTP_HEADER_CHECK_gcc_c_FLAGS UNIX_COMMAND "${CMAKE_C_COMPILER_ARG1}")
    separate_arguments(OTP_HEADER_CHECK_gcc_cxx_FLAGS UNIX_COMMAND "${CMAKE_CXX_COMPILER_ARG1}")
    find_program(OTP_HEADER_CHECK_CLANG NAMES clang)
    find_program(OTP_HEADER_CHECK_CLANGXX NAMES clang++)
    set(OTP_HEADER_CHECK_clang_c ${OTP_HEADER_CHECK_CLANG})
    set(OTP_HEADER_CHECK_clang_cxx ${OTP_HEADER_CHECK_CLANGXX})
    if(CMAKE_CROSSCOMPILING AND OTP_HEADER_CHECK_TARGET)
        set(OTP_HEADER_CHECK_clang_c_FLAGS --target=${OTP_HEADER_CHECK_TARGET})
        set(OTP_HEADER_CHECK_clang_cxx_FLAGS --target=${OTP_HEADER_CHECK_TARGET})
    endif()
elseif(CMAKE_C_COMPILER_ID MATCHES "Clang")
    set(OTP_HEADER_CHECK_clang_c ${CMAKE_C_COMPILER})
    set(OTP_HEADER_CHECK_clang_cxx ${CMAKE_CXX_COMPILER})
    separate_arguments(OTP_HEADER_CHECK_clang_c_FLAGS UNIX_COMMAND "${CMAKE_C_COMPILER_ARG1}")
    separate_arguments(OTP_HEADER_CHECK_clang_cxx_FLAGS UNIX_COMMAND "${CMAKE_CXX_COMPILER_ARG1}")
    if(CMAKE_CROSSCOMPILING)
        set(gcc_names ${CMAKE_LIBRARY_ARCHITECTURE}-gcc)
        set(gxx_names ${CMAKE_LIBRARY_ARCHITECTURE}-g++)
    else()
        set(gcc_names gcc)
        set(gxx_names g++)
    endif()
    find_program(OTP_HEADER_CHECK_GCC NAMES ${gcc_names})
    find_program(OTP_HEADER_CHECK_GXX NAMES ${gxx_names})
    set(OTP_HEADER_CHECK_gcc_c ${OTP_HEADER_CHECK_GCC})
    set(OTP_HEADER_CHECK_gcc_cxx ${OTP_HEADER_CHECK_GXX})
endif()

file(GLOB OTP_HEADER_CHECK_CASES CONFIGURE_DEPENDS ${OTP_HEADER_CHECK_DIR}/cases/*.c)
foreach(case_file IN LISTS OTP_HEADER_CHECK_CASES)
    get_filename_component(case_name ${case_file} NAME_WE)
    foreach(family IN ITEMS gcc clang)
        foreach(language IN ITEMS c cxx)
            set(compiler "${OTP_HEADER_CHECK_${family}_${language}}")
            set(test_name header_check.${case_name}.${family}.${language})
            if(language STREQUAL "cxx")
                set(language_arg c++)
            else()
                set(language_arg c)
            endif()
            if(compiler)
                set(compiler_args -DCOMPILER=${compiler} "-DCOMPILER_FLAGS=${OTP_HEADER_CHECK_${family}_${language}_FLAGS}")
            else()
                set(compiler_args "-DSKIP_REASON=no ${family} ${language_arg} compiler found beside this build's")
            endif()
            add_test(NAME ${test_name} COMMAND ${CMAKE_COMMAND} ${compiler_args} -DFAMILY=${family}
                -DLANGUAGE=${language_arg} -DCASE=${case_file} -DINCLUDE_DIR=${PROJECT_SOURCE_DIR}/bounds_checked/include
                -P ${OTP_HEADER_CHECK_DIR}/compile_case.cmake)
            set_tests_properties(${test_name} PROPERTIES LABELS header SKIP_REGULAR_EXPRESSION "SKIPPED:")
        endforeach()
    endforeach()
endforeach()

# The fortified forms work only when optimising, so the run-time test is built optimised in every preset.
otp_add_test(bounds_fortify_test LABELS header)
target_compile_definitions(bounds_fortify_test PRIVATE BOUNDS_CHECKED_FORTIFY)
target_compile_options(bounds_fortify_test PRIVATE -O2)
