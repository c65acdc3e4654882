# JUCE's VST3 wrapper, mended. JUCE 7.0.5's wrapper trusts sizes and indexes in what a host hands
# it: a song whose state ends in damaged bytes made it read far outside the state, and the host
# died before Kadro's own reader saw the block. Every target that compiles the wrapper (the VST3
# bundles, the fuzz target that goes through it) compiles a patched copy of that one file instead,
# made here in the build folder; the system's JUCE stays as it is. What the patch changes and why:
# the top of patches/juce-vst3-wrapper-host-bytes.patch. When the patch no longer applies (another
# JUCE), the configure stops: the copy is never built unpatched.

find_program (KADRO_PATCH_EXECUTABLE patch REQUIRED)

set (kadroWrapperSource "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set (kadroWrapperPatch "${CMAKE_SOURCE_DIR}/cmake/patches/juce-vst3-wrapper-host-bytes.patch")
set (kadroWrapperDir "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client/VST3")
set (kadroWrapperCopy "${kadroWrapperDir}/juce_VST3_Wrapper.cpp")

# JUCE adds the wrapper to every plug-in format's target through this one file, which only
# includes it (guarded by the format); without it in the VST3 target's list the layout is not the
# one the patch was made for.
set (kadroWrapperUnity "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
get_target_property (kadroWrapperSources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
if (NOT kadroWrapperUnity IN_LIST kadroWrapperSources)
    message (FATAL_ERROR "JUCE's VST3 wrapper target does not list '${kadroWrapperUnity}': "
                         "cmake/JucePatches.cmake and its patch need a look for this JUCE.")
endif()

set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${kadroWrapperSource}" "${kadroWrapperPatch}")

# JUCE ships the file with CRLF line ends; the patch is plain text.
file (READ "${kadroWrapperSource}" wrapperText)
string (REPLACE "\r\n" "\n" wrapperText "${wrapperText}")
file (WRITE "${kadroWrapperDir}/patching/juce_VST3_Wrapper.cpp" "${wrapperText}")
unset (wrapperText)

execute_process (
    COMMAND "${KADRO_PATCH_EXECUTABLE}" --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=-
            -i "${kadroWrapperPatch}" "${kadroWrapperDir}/patching/juce_VST3_Wrapper.cpp"
    RESULT_VARIABLE patchResult
    OUTPUT_VARIABLE patchOutput
    ERROR_VARIABLE patchOutput)

if (NOT patchResult EQUAL 0)
    message (FATAL_ERROR "${kadroWrapperPatch} does not apply to ${kadroWrapperSource} "
                         "(patch says: ${patchOutput}). Kadro is not built with an unmended VST3 wrapper.")
endif()

# Rewritten only when it changed, so a configure does not rebuild the bundles.
file (COPY_FILE "${kadroWrapperDir}/patching/juce_VST3_Wrapper.cpp" "${kadroWrapperCopy}" ONLY_IF_DIFFERENT)
file (REMOVE_RECURSE "${kadroWrapperDir}/patching")

foreach (kind AAX AU AUv3 LV2 Standalone Unity VST VST3)
    if (TARGET juce_audio_plugin_client_${kind})
        get_target_property (sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
        list (TRANSFORM sources REPLACE "^${kadroWrapperUnity}$" "${kadroWrapperCopy}")
        set_property (TARGET juce_audio_plugin_client_${kind} PROPERTY INTERFACE_SOURCES "${sources}")
    endif()
endforeach()
