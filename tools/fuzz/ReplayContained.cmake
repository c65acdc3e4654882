# Runs a fuzz replay program over its corpus with the home folder, the working folder, the
# temporary folder and the parent of the harness's scratch folder each a fresh folder holding
# one marker file, then checks that each still holds exactly that marker: no input reached
# outside the scratch folder (the kit folder harness once wrote and removed "~", the home
# folder), and the scratch folder was removed whole at exit.
#
#   cmake -DREPLAY=<program> -DCORPUS=<folder> -DWORK=<folder of its own> -P ReplayContained.cmake
#
# The tests of the tooling itself add:
#   -DARGS=<arguments before the corpus>   (a list), e.g. -timeout=1
#   -DEXPECT=<regular expression>          the run must fail with it on stderr
#   -DSCRATCH=<case>                       KADRO_FUZZ_SCRATCH names no safe folder, in one way
#                                          of the table below; the run must refuse it

foreach (required REPLAY CORPUS WORK)
    if (NOT DEFINED ${required})
        message (FATAL_ERROR "ReplayContained.cmake needs -D${required}=...")
    endif()
endforeach()

set (places home work tmp scratch)
file (REMOVE_RECURSE "${WORK}")

foreach (place ${places})
    file (MAKE_DIRECTORY "${WORK}/${place}")
    file (WRITE "${WORK}/${place}/marker" "")
endforeach()

# Each unsafe scratch setting names the scratch place or something in it, so the checks
# below also show that nothing was made there.
set (scratch "${WORK}/scratch")

if (DEFINED SCRATCH)
    if (SCRATCH STREQUAL "relative")
        set (scratch "../scratch")                  # the scratch place, seen from the working folder
    elseif (SCRATCH STREQUAL "empty")
        set (scratch "")
    elseif (SCRATCH STREQUAL "missing")
        set (scratch "${WORK}/scratch/missing")
    elseif (SCRATCH STREQUAL "file")
        set (scratch "${WORK}/scratch/marker")
    elseif (SCRATCH STREQUAL "link")
        file (CREATE_LINK "${WORK}/scratch" "${WORK}/link" SYMBOLIC)
        set (scratch "${WORK}/link")
    elseif (SCRATCH STREQUAL "link-slash")
        file (CREATE_LINK "${WORK}/scratch" "${WORK}/link" SYMBOLIC)
        set (scratch "${WORK}/link/")               # the link's target, through the slash
    elseif (SCRATCH STREQUAL "link-dot")
        file (CREATE_LINK "${WORK}/scratch" "${WORK}/link" SYMBOLIC)
        set (scratch "${WORK}/link/.")
    elseif (SCRATCH STREQUAL "link-earlier")
        file (CREATE_LINK "${WORK}" "${WORK}/via" SYMBOLIC)
        set (scratch "${WORK}/via/scratch")         # the last name is a real folder
    elseif (SCRATCH STREQUAL "foreign")
        # A folder another user made first: only root can give one away
        execute_process (COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
        if (NOT uid STREQUAL "0")
            file (REMOVE_RECURSE "${WORK}")
            message ("Skipped: only root can make a folder of another user")
            return()
        endif()
        execute_process (COMMAND chown nobody "${WORK}/scratch" RESULT_VARIABLE chowned)
        if (NOT chowned EQUAL 0)
            message (FATAL_ERROR "Could not give ${WORK}/scratch to nobody")
        endif()
    else()
        message (FATAL_ERROR "Unknown SCRATCH case: ${SCRATCH}")
    endif()

    set (EXPECT "KADRO_FUZZ_SCRATCH \"${scratch}\" [^\n]*: refused")
endif()

if (DEFINED EXPECT)
    set (captured ERROR_VARIABLE errors)
endif()

# GLib keeps desktop settings in memory. A window that another program moves on the same
# display reaches JUCE (it watches the root window), which then makes its Desktop; that asks
# /usr/bin/gsettings for the theme, gives up after 200 ms and leaves the process running, and
# through dconf the process wrote home/.cache/dconf/user, before or after the checks below.
execute_process (
    COMMAND "${CMAKE_COMMAND}" -E env
            "HOME=${WORK}/home" "TMPDIR=${WORK}/tmp" "KADRO_FUZZ_SCRATCH=${scratch}" "GSETTINGS_BACKEND=memory"
            "${REPLAY}" ${ARGS} "${CORPUS}"
    WORKING_DIRECTORY "${WORK}/work"
    RESULT_VARIABLE status
    ${captured})

if (DEFINED EXPECT)
    message ("${errors}")
    string (REGEX MATCH "${EXPECT}" expected "${errors}")

    if (status EQUAL 0 OR NOT expected)
        message (FATAL_ERROR "The replay should have failed with \"${EXPECT}\" on stderr; it ended with: ${status}")
    endif()
elseif (NOT status EQUAL 0)
    message (FATAL_ERROR "The replay failed: ${status}")
endif()

set (strays "")

foreach (place ${places})
    if (NOT IS_DIRECTORY "${WORK}/${place}" OR NOT EXISTS "${WORK}/${place}/marker")
        list (APPEND strays "${place} (removed or replaced)")
        continue()
    endif()

    # LIST_DIRECTORIES keeps empty folders; names starting with a dot are matched as well
    file (GLOB_RECURSE found LIST_DIRECTORIES true "${WORK}/${place}/*")
    list (REMOVE_ITEM found "${WORK}/${place}/marker")

    foreach (path ${found})
        file (RELATIVE_PATH name "${WORK}" "${path}")
        list (APPEND strays "${name}")
    endforeach()
endforeach()

if (strays)
    list (JOIN strays "\n  " listed)
    message (FATAL_ERROR "The replay reached outside its scratch folder or left it behind:\n  ${listed}")
endif()

file (REMOVE_RECURSE "${WORK}")
