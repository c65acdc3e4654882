# Every target links project_juce_options: the JUCE switches and our warnings live here once.

add_library (project_juce_options INTERFACE)

target_compile_definitions (project_juce_options INTERFACE
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    # Debian's JUCE is unbundled and ships without these codecs; we need none of them.
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    # The editor embeds its fonts, so text never depends on what a machine has installed.
    JUCE_MODAL_LOOPS_PERMITTED=0)

target_compile_options (project_juce_options INTERFACE
    -Wall -Wextra -Wno-unused-parameter)

if (KADRO_SANITIZE)
    target_compile_options (project_juce_options INTERFACE -fsanitize=${KADRO_SANITIZE} -fno-omit-frame-pointer)
    target_link_options (project_juce_options INTERFACE -fsanitize=${KADRO_SANITIZE})
endif()

# Debian's JUCE does not bundle zlib, libpng or libjpeg: JUCE is told to use the system ones.
find_package (PkgConfig REQUIRED)
pkg_check_modules (KADRO_SYSTEM_IMAGE_LIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)
