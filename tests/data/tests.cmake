# The kit store's two-process test runs this second program.
add_executable (KadroProfileStoreWorker "${CMAKE_SOURCE_DIR}/tests/processes/ProfileStoreWorker.cpp")
target_link_libraries (KadroProfileStoreWorker PRIVATE Kadro project_juce_options)
target_compile_definitions (KadroProfileStoreWorker PRIVATE ${KADRO_PLUGIN_DEFINITIONS})
target_include_directories (KadroProfileStoreWorker PRIVATE ${KADRO_PLUGIN_INCLUDES})

add_dependencies (KadroTests KadroProfileStoreWorker)
target_compile_definitions (KadroTests PRIVATE
    KADRO_PROFILE_STORE_WORKER="$<TARGET_FILE:KadroProfileStoreWorker>")
