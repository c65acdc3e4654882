# The third-party notices travel with the plug-in as a text file: inside the VST3 bundle
# (Contents/Resources) and beside the Standalone program, where the help panel finds them.
# The licence texts are taken from the installed packages, so they are the ones built with.

set (kadroNoticesFile "${CMAKE_BINARY_DIR}/third-party-notices.txt")
file (READ "${CMAKE_SOURCE_DIR}/resources/notices/third-party-notices.txt" kadroNotices)

set (kadroVst3Licence "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK/LICENSE.txt")
if (EXISTS "${kadroVst3Licence}")
    file (READ "${kadroVst3Licence}" licence)
    string (APPEND kadroNotices "\n----------------------------------------------------------------------\nVST3 SDK licence\n\n${licence}")
endif()

set (kadroFontCopyright "/usr/share/doc/fonts-dejavu-core/copyright")
if (EXISTS "${kadroFontCopyright}")
    file (READ "${kadroFontCopyright}" licence)
    string (APPEND kadroNotices "\n----------------------------------------------------------------------\nDejaVu fonts licence\n\n${licence}")
endif()

file (WRITE "${kadroNoticesFile}.new" "${kadroNotices}")
file (COPY_FILE "${kadroNoticesFile}.new" "${kadroNoticesFile}" ONLY_IF_DIFFERENT)

add_custom_command (TARGET Kadro_VST3 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "$<TARGET_FILE_DIR:Kadro_VST3>/../Resources"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${kadroNoticesFile}" "$<TARGET_FILE_DIR:Kadro_VST3>/../Resources/third-party-notices.txt"
    VERBATIM)
add_custom_command (TARGET Kadro_Standalone POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${kadroNoticesFile}" "$<TARGET_FILE_DIR:Kadro_Standalone>/third-party-notices.txt"
    VERBATIM)
