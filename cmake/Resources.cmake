# Binary data compiled into the plug-in. Every file under resources/ is embedded;
# the fonts come from fonts-dejavu-core at build time.

set (KADRO_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Folder holding DejaVuSans.ttf, DejaVuSans-Bold.ttf and DejaVuSansMono.ttf")

foreach (font DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSansMono.ttf)
    if (NOT EXISTS "${KADRO_FONT_DIR}/${font}")
        message (FATAL_ERROR "${KADRO_FONT_DIR}/${font} is missing: install fonts-dejavu-core (tools/setup.sh does).")
    endif()
endforeach()

file (GLOB_RECURSE kadroResourceFiles CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/*.json" "${CMAKE_SOURCE_DIR}/resources/*.svg")

juce_add_binary_data (KadroResources
    HEADER_NAME KadroBinaryData.h
    NAMESPACE KadroBinaryData
    SOURCES
        ${kadroResourceFiles}
        "${KADRO_FONT_DIR}/DejaVuSans.ttf"
        "${KADRO_FONT_DIR}/DejaVuSans-Bold.ttf"
        "${KADRO_FONT_DIR}/DejaVuSansMono.ttf")

set_target_properties (KadroResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
