# The source revisions the MIDI drag trace prints, fixed when the build is configured. The
# kit lives in this repository, so it shares the plug-in's commit; Debian's JUCE carries no
# commit id, so its version stands in.

find_package (Git QUIET)

set (kadroSourceRevision "unknown")

if (GIT_FOUND)
    execute_process (COMMAND "${GIT_EXECUTABLE}" rev-parse --short=7 HEAD
                     WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                     OUTPUT_VARIABLE kadroGitRevision
                     OUTPUT_STRIP_TRAILING_WHITESPACE
                     ERROR_QUIET
                     RESULT_VARIABLE kadroGitResult)

    if (kadroGitResult EQUAL 0 AND kadroGitRevision)
        set (kadroSourceRevision "${kadroGitRevision}")
    endif()
endif()

# Only the one file that prints them, so a new commit rebuilds nothing else.
set_source_files_properties ("${CMAKE_SOURCE_DIR}/src/kit/services/FileDragController.cpp"
    PROPERTIES COMPILE_DEFINITIONS
        "OSTREL_PLUGIN_REVISION=\"${kadroSourceRevision}\";OSTREL_KIT_REVISION=\"${kadroSourceRevision}\";OSTREL_JUCE_REVISION=\"${JUCE_VERSION}\"")
