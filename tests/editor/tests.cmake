# Editor tests open real windows: they run under xvfb-run (tools/kadro.sh runs ctest there).

find_package (X11 REQUIRED)

file (GLOB_RECURSE kadroEditorTestSources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tests/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/BlockDriver.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp"
    "${kadroDisplayEvents}"
    "${CMAKE_SOURCE_DIR}/tests/support/bridge/FakeBridgeProduct.cpp"
    "${kadroWindowTestMain}")

# The editor's models (edit session, history, status line, keys) run without a display.
list (FILTER kadroEditorTestSources EXCLUDE REGEX "/tests/editor/model/")
file (GLOB kadroEditorModelTestSources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/editor/model/*.cpp")
add_executable (KadroEditorModelTests ${kadroEditorModelTestSources}
    "${CMAKE_SOURCE_DIR}/tests/support/BlockDriver.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp")
kadro_use_product (KadroEditorModelTests)
target_link_libraries (KadroEditorModelTests PRIVATE GTest::gtest)
gtest_discover_tests (KadroEditorModelTests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

add_executable (KadroEditorTests ${kadroEditorTestSources})
kadro_use_product (KadroEditorTests)
target_link_libraries (KadroEditorTests PRIVATE GTest::gtest ${X11_LIBRARIES})
# Window tests share one X server and take turns (windows and the pointer they move would
# otherwise cover and steer each other).
gtest_discover_tests (KadroEditorTests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS editor RESOURCE_LOCK x11-desktop)
