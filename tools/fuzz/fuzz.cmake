# Fuzz targets. Each harness in tools/fuzz defines LLVMFuzzerTestOneInput and is built two ways:
#   - with KADRO_BUILD_FUZZERS (clang only, a build folder of its own: the product library is
#     then compiled with coverage instrumentation): Kadro<Name>, a libFuzzer program;
#   - with the tests (any compiler, the normal build): Kadro<Name>Replay, which runs the
#     harness once over every file of its seed corpus, as the CTest entry "Fuzz.<Name>"
#     (label fuzz), so a harness that stops building, breaks a promise on its own seeds or
#     touches anything outside its scratch folder shows in every test run. How to build and
#     run them: README.md here.

set (kadroFuzzTargets
    KitJson         # kit-json: the JSON inside a kit file
    HostState       # host-state: the block a host hands setStateInformation
    ProjectFiles    # project-files: library files, listing, JSON panel loaders
    UserFiles       # user-files: user patterns, settings, auto-advance, start-up kit, kit folder
    Bridge          # bridge: assistant requests through a processor
    HttpAnswer      # http-answer: update feed and support answers
    MidiInput       # midi-input: MIDI into processBlock with audition and capture
    WrapperState)   # wrapper-state: the block a host hands the VST3 bundle's IComponent::setState

# The wrapper-state target goes through JUCE's VST3 wrapper, compiled into the program as the
# bundle compiles it (the same patched copy, cmake/JucePatches.cmake, and the same settings):
# an object library made like the bundle's wrapper target, linked into the program.
function (kadro_link_vst3_wrapper target)
    if (NOT TARGET KadroVst3WrapperObjects)
        add_library (KadroVst3WrapperObjects OBJECT)
        target_link_libraries (KadroVst3WrapperObjects PRIVATE Kadro juce::juce_audio_plugin_client_VST3)
        target_include_directories (KadroVst3WrapperObjects PRIVATE "$<TARGET_PROPERTY:Kadro,INCLUDE_DIRECTORIES>")
        if (KADRO_BUILD_FUZZERS)
            target_compile_options (KadroVst3WrapperObjects PRIVATE -fsanitize=fuzzer-no-link)
        endif()
    endif()
    target_sources (${target} PRIVATE $<TARGET_OBJECTS:KadroVst3WrapperObjects>)
    add_dependencies (${target} KadroVst3WrapperObjects)
endfunction()

# The corpus folder of a target: its name in lower case with dashes (ProjectFiles -> project-files).
function (kadro_fuzz_corpus_name target out)
    string (REGEX REPLACE "([a-z])([A-Z])" "\\1-\\2" name "${target}")
    string (TOLOWER "${name}" name)
    set (${out} "${name}" PARENT_SCOPE)
endfunction()

option (KADRO_BUILD_FUZZERS "Build the libFuzzer targets in tools/fuzz (clang; a separate build folder)" OFF)

if (KADRO_BUILD_FUZZERS)
    if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message (FATAL_ERROR "KADRO_BUILD_FUZZERS needs clang (libFuzzer).")
    endif()

    # Coverage for everything the fuzzers reach; the fuzzer runtime is linked only into them.
    target_compile_options (Kadro PRIVATE -fsanitize=fuzzer-no-link)

    foreach (fuzzer ${kadroFuzzTargets})
        add_executable (Kadro${fuzzer}Fuzzer "${CMAKE_SOURCE_DIR}/tools/fuzz/${fuzzer}Fuzzer.cpp")
        kadro_use_product (Kadro${fuzzer}Fuzzer)
        target_compile_options (Kadro${fuzzer}Fuzzer PRIVATE -fsanitize=fuzzer)
        target_link_options (Kadro${fuzzer}Fuzzer PRIVATE -fsanitize=fuzzer)
    endforeach()
    kadro_link_vst3_wrapper (KadroWrapperStateFuzzer)
elseif (KADRO_BUILD_TESTS)
    foreach (fuzzer ${kadroFuzzTargets})
        kadro_fuzz_corpus_name (${fuzzer} corpus)
        add_executable (Kadro${fuzzer}Replay
            "${CMAKE_SOURCE_DIR}/tools/fuzz/${fuzzer}Fuzzer.cpp"
            "${CMAKE_SOURCE_DIR}/tools/fuzz/FuzzReplayMain.cpp")
        kadro_use_product (Kadro${fuzzer}Replay)
        # with fresh home, working and temporary folders, checked afterwards: see ReplayContained.cmake
        add_test (NAME Fuzz.${fuzzer}
                  COMMAND "${CMAKE_COMMAND}" "-DREPLAY=$<TARGET_FILE:Kadro${fuzzer}Replay>"
                          "-DCORPUS=${CMAKE_SOURCE_DIR}/tools/fuzz/corpus/${corpus}"
                          "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz-replay/${fuzzer}"
                          -P "${CMAKE_SOURCE_DIR}/tools/fuzz/ReplayContained.cmake")
        set_tests_properties (Fuzz.${fuzzer} PROPERTIES LABELS fuzz TIMEOUT 120)
    endforeach()
    kadro_link_vst3_wrapper (KadroWrapperStateReplay)

    # The tooling's own promises. A replay stops an input that never returns after its time
    # limit, naming it (the stuck harness never returns on any input: its own source serves):
    add_executable (KadroStuckReplay
        "${CMAKE_SOURCE_DIR}/tools/fuzz/selftest/StuckHarness.cpp"
        "${CMAKE_SOURCE_DIR}/tools/fuzz/FuzzReplayMain.cpp")
    find_package (Threads REQUIRED)
    target_link_libraries (KadroStuckReplay PRIVATE project_juce_options Threads::Threads)
    add_test (NAME Fuzz.Replay.StopsAStuckInput
              COMMAND "${CMAKE_COMMAND}" "-DREPLAY=$<TARGET_FILE:KadroStuckReplay>"
                      "-DCORPUS=${CMAKE_SOURCE_DIR}/tools/fuzz/selftest/StuckHarness.cpp"
                      "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz-replay/Stuck"
                      "-DARGS=-timeout=1"
                      "-DEXPECT=Timeout: [^\n]*StuckHarness.cpp ran for more than 1 s"
                      -P "${CMAKE_SOURCE_DIR}/tools/fuzz/ReplayContained.cmake")
    set_tests_properties (Fuzz.Replay.StopsAStuckInput PROPERTIES LABELS fuzz TIMEOUT 60)

    # and a harness refuses a scratch folder it cannot trust rather than taking another.
    foreach (unsafe relative empty missing file link link-slash link-dot link-earlier foreign)
        add_test (NAME Fuzz.Scratch.Refuses.${unsafe}
                  COMMAND "${CMAKE_COMMAND}" "-DREPLAY=$<TARGET_FILE:KadroUserFilesReplay>"
                          "-DCORPUS=${CMAKE_SOURCE_DIR}/tools/fuzz/corpus/user-files"
                          "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz-replay/Scratch.${unsafe}"
                          "-DSCRATCH=${unsafe}"
                          -P "${CMAKE_SOURCE_DIR}/tools/fuzz/ReplayContained.cmake")
        set_tests_properties (Fuzz.Scratch.Refuses.${unsafe} PROPERTIES
                              LABELS fuzz TIMEOUT 120 SKIP_REGULAR_EXPRESSION "Skipped: ")
    endforeach()
endif()
