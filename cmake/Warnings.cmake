# Our warnings are ours to fix; JUCE's are not. Included after every target is defined.
#
# JUCE's modules and the VST3 SDK reach every target as system headers, so a warning inside them
# never shows in (or stops) the build of our files. With KADRO_WARNINGS_AS_ERRORS, -Werror goes to
# our own files only (src, tests, tools): JUCE's module files compiled into our targets and the
# code JUCE generates in the build folder keep their warnings as warnings.

get_property (kadroTargets DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
set (kadroOwnSources "")
foreach (target ${kadroTargets})
    get_target_property (type ${target} TYPE)
    if (type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
    endif()

    target_include_directories (${target} SYSTEM PRIVATE
        "${JUCE_MODULES_DIR}"
        "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

    get_target_property (sources ${target} SOURCES)
    foreach (source ${sources})
        get_filename_component (source "${source}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
        if (source MATCHES "^${CMAKE_SOURCE_DIR}/(src|tests|tools)/.*\\.(cpp|c)$")
            list (APPEND kadroOwnSources "${source}")
        endif()
    endforeach()
endforeach()

if (KADRO_WARNINGS_AS_ERRORS)
    list (REMOVE_DUPLICATES kadroOwnSources)
    set_property (SOURCE ${kadroOwnSources} APPEND PROPERTY COMPILE_OPTIONS -Werror)
endif()
