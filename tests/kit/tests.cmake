# The settings store's two-process test runs this second program.
add_executable (KadroSettingsWorker "${CMAKE_SOURCE_DIR}/tests/processes/SettingsWorker.cpp")
kadro_use_product (KadroSettingsWorker)

add_dependencies (KadroTests KadroSettingsWorker)
target_compile_definitions (KadroTests PRIVATE
    KADRO_SETTINGS_WORKER="$<TARGET_FILE:KadroSettingsWorker>")

# tests/kit/desktop: the kit's tests that need an X server (xvfb-run, as tools/kadro.sh runs
# ctest): the file clipboard read back by another program. They share the one CLIPBOARD of
# that server, so they never run at the same time as each other.
add_executable (KadroKitDesktopTests
    "${CMAKE_CURRENT_LIST_DIR}/desktop/DesktopTestMain.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/desktop/X11FileClipboardTests.cpp")
kadro_use_product (KadroKitDesktopTests)
target_link_libraries (KadroKitDesktopTests PRIVATE GTest::gtest)
target_compile_definitions (KadroKitDesktopTests PRIVATE
    KADRO_MIDO_DUMP_SCRIPT="${CMAKE_SOURCE_DIR}/tests/core/scripts/dump_midi_with_mido.py")
gtest_discover_tests (KadroKitDesktopTests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "desktop" RESOURCE_LOCK x11-clipboard)
