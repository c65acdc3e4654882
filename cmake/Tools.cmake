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

# The yardstick instrument for the host benchmark (tools/hostbench): one note a beat, built
# as a VST3 like the product, so both are timed through the same wrapper.
juce_add_plugin (KadroTrivialInstrument
    PRODUCT_NAME "KadroTrivialInstrument"
    COMPANY_NAME "OSTREL"
    VERSION 1.0.0
    PLUGIN_MANUFACTURER_CODE Otrl
    PLUGIN_CODE Ktri
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    VST3_CATEGORIES Instrument
    COPY_PLUGIN_AFTER_BUILD FALSE)
target_sources (KadroTrivialInstrument PRIVATE "${CMAKE_SOURCE_DIR}/tools/hostbench/TrivialInstrument.cpp")
if (KADRO_SANITIZE)
    target_link_options (KadroTrivialInstrument_VST3 PRIVATE "-Wl,-z,undefs")   # as Kadro_VST3 (cmake/Plugin.cmake)
endif()
target_compile_definitions (KadroTrivialInstrument PUBLIC
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0)
target_link_libraries (KadroTrivialInstrument PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# Plug-ins placed after Kadro on an Ardour track by the integration tests (tools/latencyprobe):
# one reports latency and delays the MIDI it is given, the other writes down where the notes
# reaching it fall on its timeline.
foreach (probe IN ITEMS LatencyProbe MidiLogger)
    string (SUBSTRING "${probe}" 0 3 code)
    juce_add_plugin (Kadro${probe}
        PRODUCT_NAME "Kadro${probe}"
        COMPANY_NAME "OSTREL"
        VERSION 1.0.0
        PLUGIN_MANUFACTURER_CODE Otrl
        PLUGIN_CODE "K${code}"
        FORMATS VST3
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT TRUE
        IS_MIDI_EFFECT FALSE
        VST3_CATEGORIES Fx
        COPY_PLUGIN_AFTER_BUILD FALSE)
    target_sources (Kadro${probe} PRIVATE "${CMAKE_SOURCE_DIR}/tools/latencyprobe/${probe}.cpp")
    if (KADRO_SANITIZE)
        target_link_options (Kadro${probe}_VST3 PRIVATE "-Wl,-z,undefs")   # as Kadro_VST3 (cmake/Plugin.cmake)
    endif()
    target_compile_definitions (Kadro${probe} PUBLIC
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_VST3_CAN_REPLACE_VST2=0)
    target_link_libraries (Kadro${probe} PRIVATE
        juce::juce_audio_processors
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
endforeach()
