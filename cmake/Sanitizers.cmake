# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build (scripts/test-sanitizers.sh
# configures a build folder of its own with this on). Undefined behaviour stops the process at
# once, and leaks are reported when a process exits. With clang, the code is also instrumented
# for coverage, so that the fuzz targets under tests/fuzz can be built in the same folder.
option(KESTROLA_SANITIZERS "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(KESTROLA_SANITIZERS)
    set(KESTROLA_SANITIZER_FLAGS
        -fsanitize=address,undefined
        -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)

    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        list(APPEND KESTROLA_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
    endif()

    add_compile_options(${KESTROLA_SANITIZER_FLAGS})
    add_link_options(${KESTROLA_SANITIZER_FLAGS})
endif()

# For code that is loaded into programs that are not sanitized (an ALSA plugin that amixer loads
# too): it is built plain even in the sanitizer build.
function(kestrola_without_sanitizers target)
    if(KESTROLA_SANITIZERS)
        target_compile_options(${target} PRIVATE -fno-sanitize=all)
        target_link_options(${target} PRIVATE -fno-sanitize=all)
    endif()
endfunction()
