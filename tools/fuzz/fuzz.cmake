# libFuzzer targets (clang only). Use a build folder of their own: the product library is
# compiled with coverage instrumentation when this is on. How to build and run: README.md here.

option (KADRO_BUILD_FUZZERS "Build the libFuzzer targets in tools/fuzz (clang; a separate build folder)" OFF)

if (KADRO_BUILD_FUZZERS)
    if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message (FATAL_ERROR "KADRO_BUILD_FUZZERS needs clang (libFuzzer).")
    endif()

    # Coverage for everything the fuzzers reach; the fuzzer runtime is linked only into them.
    target_compile_options (Kadro PRIVATE -fsanitize=fuzzer-no-link)

    foreach (fuzzer KitJsonFuzzer HostStateFuzzer)
        add_executable (Kadro${fuzzer} "${CMAKE_SOURCE_DIR}/tools/fuzz/${fuzzer}.cpp")
        kadro_use_product (Kadro${fuzzer})
        target_compile_options (Kadro${fuzzer} PRIVATE -fsanitize=fuzzer)
        target_link_options (Kadro${fuzzer} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()
