# libFuzzer targets (clang only). Use a build folder of their own: the product library is
# compiled with coverage instrumentation when this is on. How to build and run: README.md here.

option (KADRO_BUILD_FUZZERS "Build the libFuzzer targets in tools/fuzz (clang; a separate build folder)" OFF)

if (KADRO_BUILD_FUZZERS)
    if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message (FATAL_ERROR "KADRO_BUILD_FUZZERS needs clang (libFuzzer).")
    endif()

    # Coverage for everything the fuzzers reach; the fuzzer runtime is linked only into them.
    target_compile_options (Kadro PRIVATE -fsanitize=fuzzer-no-link)

    add_executable (KadroKitJsonFuzzer "${CMAKE_SOURCE_DIR}/tools/fuzz/KitJsonFuzzer.cpp")
    target_link_libraries (KadroKitJsonFuzzer PRIVATE Kadro project_juce_options)
    target_compile_definitions (KadroKitJsonFuzzer PRIVATE ${KADRO_PLUGIN_DEFINITIONS})
    target_include_directories (KadroKitJsonFuzzer PRIVATE ${KADRO_PLUGIN_INCLUDES})
    target_compile_options (KadroKitJsonFuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options (KadroKitJsonFuzzer PRIVATE -fsanitize=fuzzer)

    add_executable (KadroHostStateFuzzer "${CMAKE_SOURCE_DIR}/tools/fuzz/HostStateFuzzer.cpp")
    target_link_libraries (KadroHostStateFuzzer PRIVATE Kadro project_juce_options)
    target_compile_definitions (KadroHostStateFuzzer PRIVATE ${KADRO_PLUGIN_DEFINITIONS})
    target_include_directories (KadroHostStateFuzzer PRIVATE ${KADRO_PLUGIN_INCLUDES})
    target_compile_options (KadroHostStateFuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options (KadroHostStateFuzzer PRIVATE -fsanitize=fuzzer)
endif()
