# The settings store's two-process test runs this second program.
add_executable (KadroSettingsWorker "${CMAKE_SOURCE_DIR}/tests/processes/SettingsWorker.cpp")
kadro_use_product (KadroSettingsWorker)

add_dependencies (KadroTests KadroSettingsWorker)
target_compile_definitions (KadroTests PRIVATE
    KADRO_SETTINGS_WORKER="$<TARGET_FILE:KadroSettingsWorker>")
