# Test hosts and benchmarks: not part of the product.

# A headless VST3 host. It is a separate binary, so it compiles its own JUCE modules.
juce_add_console_app (KadroTestHost PRODUCT_NAME "KadroTestHost")
target_sources (KadroTestHost PRIVATE
    "${CMAKE_SOURCE_DIR}/tools/testhost/TestHostMain.cpp"
    "${CMAKE_SOURCE_DIR}/tools/testhost/EditorAcceptance.cpp"
    "${CMAKE_SOURCE_DIR}/tools/testhost/HostIndexProbe.cpp"
    "${CMAKE_SOURCE_DIR}/tools/testhost/ReleaseCheck.cpp"
    "${CMAKE_SOURCE_DIR}/tools/testhost/X11Desktop.cpp")
target_compile_definitions (KadroTestHost PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_AU=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0)
# X11 and XTEST for the editor check: pointer events and pictures through the X server.
find_package (X11 REQUIRED)
target_link_libraries (KadroTestHost PRIVATE
    X11::X11
    X11::Xtst
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)
if (KADRO_SANITIZE)
    target_compile_options (KadroTestHost PRIVATE -fsanitize=${KADRO_SANITIZE})
    target_link_options (KadroTestHost PRIVATE -fsanitize=${KADRO_SANITIZE})
endif()

find_package (benchmark REQUIRED)
file (GLOB kadroBenchSources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/bench/*.cpp")
if (kadroBenchSources)
    add_executable (KadroBench ${kadroBenchSources})
    kadro_use_product (KadroBench)
    target_link_libraries (KadroBench PRIVATE benchmark::benchmark)
endif()
# SYSTEM: the SDK's own headers are not ours to keep warning-free.
target_include_directories (KadroTestHost SYSTEM PRIVATE "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

# Pictures of the kit overlay for review (tools/overlayshot).
add_executable (KadroOverlayShot "${CMAKE_SOURCE_DIR}/tools/overlayshot/OverlayShotMain.cpp")
kadro_use_product (KadroOverlayShot)

# Where the editor's step grid sits, for the test host's editor check (run under xvfb-run).
add_executable (KadroEditorLayout "${CMAKE_SOURCE_DIR}/tools/editorlayout/EditorLayoutMain.cpp")
kadro_use_product (KadroEditorLayout)
target_link_libraries (KadroEditorLayout PRIVATE X11::X11)

# Writes PNGs of the editor for review (run under xvfb-run).
add_executable (KadroScreenshot "${CMAKE_SOURCE_DIR}/tools/screenshot/ScreenshotMain.cpp")
kadro_use_product (KadroScreenshot)
find_package (X11 REQUIRED)
target_link_libraries (KadroScreenshot PRIVATE ${X11_LIBRARIES})

# A PNG of themed components for one palette and variant, for a person to look at.
add_executable (KadroThemeGallery "${CMAKE_SOURCE_DIR}/tools/themegallery/ThemeGalleryMain.cpp")
kadro_use_product (KadroThemeGallery)

# A VST3 test plug-in built from one source in tools/, on the shared base in tools/testplugin,
# through the same JUCE wrapper as the product.
#   kadro_add_test_plugin (<target> <4-letter code> <source> IS_SYNTH <TRUE|FALSE> CATEGORIES <...>)
function (kadro_add_test_plugin target code source)
    cmake_parse_arguments (PARSE_ARGV 3 arg "" "IS_SYNTH" "CATEGORIES")
    juce_add_plugin (${target}
        PRODUCT_NAME "${target}"
        COMPANY_NAME "OSTREL"
        VERSION 1.0.0
        PLUGIN_MANUFACTURER_CODE Otrl
        PLUGIN_CODE ${code}
        FORMATS VST3
        IS_SYNTH ${arg_IS_SYNTH}
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT TRUE
        IS_MIDI_EFFECT FALSE
        VST3_CATEGORIES ${arg_CATEGORIES}
        COPY_PLUGIN_AFTER_BUILD FALSE)
    target_sources (${target} PRIVATE "${CMAKE_SOURCE_DIR}/${source}")
    target_include_directories (${target} PRIVATE "${CMAKE_SOURCE_DIR}/tools/testplugin")
    if (KADRO_SANITIZE)
        target_link_options (${target}_VST3 PRIVATE "-Wl,-z,undefs")   # as Kadro_VST3 (cmake/Plugin.cmake)
    endif()
    target_compile_definitions (${target} PUBLIC
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_VST3_CAN_REPLACE_VST2=0)
    target_link_libraries (${target} PRIVATE
        juce::juce_audio_processors
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
endfunction()

# The yardstick instrument for the host benchmark (tools/hostbench): one note a beat, built
# as a VST3 like the product, so both are timed through the same wrapper.
kadro_add_test_plugin (KadroTrivialInstrument Ktri tools/hostbench/TrivialInstrument.cpp
    IS_SYNTH TRUE CATEGORIES Instrument)

# Plug-ins placed after Kadro on an Ardour track by the integration tests (tools/latencyprobe):
# one reports latency and delays the MIDI it is given, the other writes down where the notes
# reaching it fall on its timeline.
kadro_add_test_plugin (KadroLatencyProbe Klat tools/latencyprobe/LatencyProbe.cpp IS_SYNTH FALSE CATEGORIES Fx)
kadro_add_test_plugin (KadroMidiLogger Klog tools/latencyprobe/MidiLogger.cpp IS_SYNTH FALSE CATEGORIES Fx)
