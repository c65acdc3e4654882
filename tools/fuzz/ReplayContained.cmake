# Runs a fuzz replay program over its corpus with the home folder, the working folder, the
# temporary folder and the parent of the harness's scratch folder each a fresh folder holding
# one marker file, then checks that each still holds exactly that marker: no input reached
# outside the scratch folder (the kit folder harness once wrote and removed "~", the home
# folder), and the scratch folder was removed whole at exit.
#
#   cmake -DREPLAY=<program> -DCORPUS=<folder> -DWORK=<folder of its own> -P ReplayContained.cmake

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

execute_process (
    COMMAND "${CMAKE_COMMAND}" -E env
            "HOME=${WORK}/home" "TMPDIR=${WORK}/tmp" "KADRO_FUZZ_SCRATCH=${WORK}/scratch"
            "${REPLAY}" "${CORPUS}"
    WORKING_DIRECTORY "${WORK}/work"
    RESULT_VARIABLE status)

if (NOT status EQUAL 0)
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
