# The settings store's two-process test runs this second program.
add_executable (KadroSettingsWorker "${CMAKE_SOURCE_DIR}/tests/processes/SettingsWorker.cpp")
kadro_use_product (KadroSettingsWorker)

add_dependencies (KadroTests KadroSettingsWorker)
target_compile_definitions (KadroTests PRIVATE
    KADRO_SETTINGS_WORKER="$<TARGET_FILE:KadroSettingsWorker>")

# tests/kit/desktop: the kit's tests that need an X server (xvfb-run, as tools/kadro.sh runs
# ctest): the file clipboard read back by another program, and a drag into a second program
# driven by xdotool. They share that server's one clipboard and one pointer, so they never
# run at the same time as each other.
add_executable (KadroDropTarget "${CMAKE_CURRENT_LIST_DIR}/desktop/DropTargetMain.cpp")
kadro_use_product (KadroDropTarget)

add_executable (KadroKitDesktopTests
    "${kadroWindowTestMain}"
    "${kadroDisplayEvents}"
    "${CMAKE_CURRENT_LIST_DIR}/desktop/X11FileClipboardTests.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/desktop/X11FileDragTests.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/desktop/MidiSaveDialogsTests.cpp")
kadro_use_product (KadroKitDesktopTests)
add_dependencies (KadroKitDesktopTests KadroDropTarget)
target_link_libraries (KadroKitDesktopTests PRIVATE GTest::gtest)
target_compile_definitions (KadroKitDesktopTests PRIVATE
    KADRO_MIDO_DUMP_SCRIPT="${CMAKE_SOURCE_DIR}/tests/core/scripts/dump_midi_with_mido.py"
    KADRO_DROP_TARGET="$<TARGET_FILE:KadroDropTarget>")
gtest_discover_tests (KadroKitDesktopTests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "desktop" RESOURCE_LOCK x11-desktop)

# The contrast table is worked out by a script from the written rules; the stored copy the
# unit test reads must be what the script gives today.
add_test (NAME ContrastTableIsCurrent
    COMMAND sh -c "python3 '${CMAKE_SOURCE_DIR}/tests/kit/scripts/contrast_table.py' '${CMAKE_SOURCE_DIR}/tests/fixtures/theme/palettes.txt' | cmp - '${CMAKE_SOURCE_DIR}/tests/fixtures/theme/contrast-expected.txt'")

# tests/kit/desktop/windows: kit tests that open real windows (popups, focus, scrolling,
# dark mode, a message loop).
find_package (X11 REQUIRED)
file (GLOB kadroKitWindowTestSources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/desktop/windows/*.cpp")
# The support form talks to a local test server (tests/support/LocalHttpServer).
add_executable (KadroKitWindowTests ${kadroKitWindowTestSources} "${kadroWindowTestMain}" "${kadroDisplayEvents}"
    "${CMAKE_SOURCE_DIR}/tests/support/LocalHttpServer.cpp")
kadro_use_product (KadroKitWindowTests)
target_link_libraries (KadroKitWindowTests PRIVATE GTest::gtest ${X11_LIBRARIES})
add_dependencies (KadroKitWindowTests KadroSettingsWorker)
target_compile_definitions (KadroKitWindowTests PRIVATE KADRO_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    KADRO_SETTINGS_WORKER="$<TARGET_FILE:KadroSettingsWorker>")
gtest_discover_tests (KadroKitWindowTests DISCOVERY_TIMEOUT 60 TEST_FILTER "-OpenGLRenderingTest.*"
    PROPERTIES LABELS desktop RESOURCE_LOCK x11-desktop)
# JUCE 7.0.5's X11 OpenGL context never frees the visual it gets from XGetVisualInfo, and the
# graphics driver's memory hangs off it, allocated in a driver that is unloaded before the leak
# check at exit, so no suppression can name it: with AddressSanitizer, the leak check is off
# for the tests that attach a context.
set (kadroOpenGLTestProperties LABELS desktop RESOURCE_LOCK x11-desktop)
if (KADRO_SANITIZE MATCHES "address")
    list (APPEND kadroOpenGLTestProperties ENVIRONMENT "LSAN_OPTIONS=detect_leaks=0")
endif()
gtest_discover_tests (KadroKitWindowTests DISCOVERY_TIMEOUT 60 TEST_FILTER "OpenGLRenderingTest.*"
    PROPERTIES ${kadroOpenGLTestProperties})

# The editor's first-run size depends on the screen: the same test under screens of other
# sizes, each on an X server of its own (no window manager: the user area is the screen).
foreach (screen 1024x600 900x600 800x480 640x400)
    add_test (NAME EditorScalingFirstRunOn${screen}Screen
        COMMAND xvfb-run -a -s "-screen 0 ${screen}x24" "$<TARGET_FILE:KadroKitWindowTests>"
                --gtest_filter=EditorScalingTest.FirstRunFitsTheScreenAndSavesNothing)
    set_tests_properties (EditorScalingFirstRunOn${screen}Screen PROPERTIES LABELS desktop FAIL_REGULAR_EXPRESSION "SKIPPED")
endforeach()

# "Follow system" against a real XSETTINGS daemon on a display of its own (the daemon must
# own the settings before JUCE opens the display, and must not change the shared one).
add_executable (KadroFollowSystemTests "${CMAKE_CURRENT_LIST_DIR}/desktop/followsystem/FollowSystemTests.cpp" "${kadroDisplayEvents}")
kadro_use_product (KadroFollowSystemTests)
target_link_libraries (KadroFollowSystemTests PRIVATE GTest::gtest ${X11_LIBRARIES})
add_test (NAME FollowSystemWithXsettingsd
    COMMAND xvfb-run -a -s "-screen 0 640x480x24" "$<TARGET_FILE:KadroFollowSystemTests>")
set_tests_properties (FollowSystemWithXsettingsd PROPERTIES LABELS desktop)
