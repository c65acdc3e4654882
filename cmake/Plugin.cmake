# The product: one static library (the target "Kadro") holding every source under src/,
# and the thin VST3 and Standalone wrappers that JUCE builds around it.

juce_add_plugin (Kadro
    PRODUCT_NAME "Kadro"
    COMPANY_NAME "OSTREL"
    VERSION 1.3.8
    PLUGIN_MANUFACTURER_CODE Otrl
    PLUGIN_CODE Kadr
    FORMATS VST3 Standalone
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_CURL TRUE
    VST3_CATEGORIES Instrument Generator
    COPY_PLUGIN_AFTER_BUILD FALSE)

file (GLOB_RECURSE kadroSources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/src/*.cpp"
    "${CMAKE_SOURCE_DIR}/src/*.h")

target_sources (Kadro PRIVATE ${kadroSources})
target_include_directories (Kadro PUBLIC "${CMAKE_SOURCE_DIR}/src")

# Embedded data: factory tables and the fonts (taken from the installed font
# package at build time, so no font file is committed and no machine's fonts matter).
include (cmake/Resources.cmake)
include (cmake/BuildRevisions.cmake)
include (cmake/Notices.cmake)

# The kit's own X11 selection owner (the file clipboard) talks to the X server directly.
find_package (X11 REQUIRED)
# Characters the embedded fonts lack are drawn with an installed font that fontconfig finds
# (its header is in the standard place; FreeType's come with JUCE's graphics module).
find_library (KADRO_FONTCONFIG_LIBRARY fontconfig REQUIRED)

target_link_libraries (Kadro
    PRIVATE
        KadroResources
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_cryptography
        juce::juce_data_structures
        juce::juce_gui_extra
        juce::juce_opengl
        PkgConfig::KADRO_SYSTEM_IMAGE_LIBS
        ${KADRO_FONTCONFIG_LIBRARY}
        X11::X11
    PUBLIC
        project_juce_options
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Tests and tools link the library and see the same switches and include folders, so
# they exercise exactly the code that ships.
function (kadro_use_product target)
    target_link_libraries (${target} PRIVATE Kadro project_juce_options)
    target_compile_definitions (${target} PRIVATE "$<TARGET_PROPERTY:Kadro,COMPILE_DEFINITIONS>")
    target_include_directories (${target} PRIVATE "$<TARGET_PROPERTY:Kadro,INCLUDE_DIRECTORIES>" "${CMAKE_SOURCE_DIR}/tests")
endfunction()

# The host-name query talks to the VST3 host interface directly; JUCE ships the SDK headers
# (included as system headers: their warnings are not ours).
target_include_directories (Kadro SYSTEM PRIVATE "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

# The base address of the maker's web services (heartbeat, update feed, support). Empty by
# default: such a build sends nothing. Only https is accepted, or http to this machine.
set (KADRO_SERVICES_URL "" CACHE STRING "Base address of the web services, such as https://services.example; empty = no network")
if (KADRO_SERVICES_URL AND NOT KADRO_SERVICES_URL MATCHES "^(https://[A-Za-z0-9.-]+|http://(127\\.0\\.0\\.1|localhost|\\[::1\\]))(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?$")
    message (FATAL_ERROR "KADRO_SERVICES_URL must be an https address (or http to 127.0.0.1, localhost or [::1]) without query or blanks: '${KADRO_SERVICES_URL}'")
endif()
# Only the one file that reads it is rebuilt when the address changes.
set_property (SOURCE "${CMAKE_SOURCE_DIR}/src/core/ServiceAddresses.cpp" APPEND PROPERTY COMPILE_DEFINITIONS "KADRO_SERVICES_URL=\"${KADRO_SERVICES_URL}\"")

# The web pages shown by the help panel: the maker's web site (the user guide, assistant
# set-up, terms and contact pages are paths below it), the community invite and the
# drum-pattern collection credited under the notices. Empty by default: the help panel
# then hides those links.
set (KADRO_WEBSITE_URL "" CACHE STRING "The maker's web site, such as https://www.example; empty hides its links")
set (KADRO_COMMUNITY_URL "" CACHE STRING "The community invite address; empty hides it")
set (KADRO_PATTERN_COLLECTION_URL "" CACHE STRING "The public drum-pattern collection the built-in patterns refer to; empty hides its link")
foreach (address KADRO_WEBSITE_URL KADRO_COMMUNITY_URL KADRO_PATTERN_COLLECTION_URL)
    if (NOT "${${address}}" STREQUAL "" AND NOT "${${address}}" MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?$")
        message (FATAL_ERROR "${address} must be an https address without query or blanks: '${${address}}'")
    endif()
endforeach()
set_property (SOURCE "${CMAKE_SOURCE_DIR}/src/core/ServiceAddresses.cpp" APPEND PROPERTY COMPILE_DEFINITIONS
    "KADRO_WEBSITE_URL=\"${KADRO_WEBSITE_URL}\"" "KADRO_COMMUNITY_URL=\"${KADRO_COMMUNITY_URL}\""
    "KADRO_PATTERN_COLLECTION_URL=\"${KADRO_PATTERN_COLLECTION_URL}\"")

# A sanitized plug-in module takes the sanitizer's runtime from the (sanitized) program that
# loads it, such as the test host; JUCE links modules with --no-undefined, which those
# symbols would fail, so undefined symbols are allowed there.
if (KADRO_SANITIZE)
    target_link_options (Kadro_VST3 PRIVATE "-Wl,-z,undefs")
endif()
