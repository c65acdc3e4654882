# The kit store's two-process test runs this second program.
add_executable (KadroProfileStoreWorker "${CMAKE_SOURCE_DIR}/tests/processes/ProfileStoreWorker.cpp")
kadro_use_product (KadroProfileStoreWorker)

add_dependencies (KadroTests KadroProfileStoreWorker)
target_compile_definitions (KadroTests PRIVATE
    KADRO_PROFILE_STORE_WORKER="$<TARGET_FILE:KadroProfileStoreWorker>")
