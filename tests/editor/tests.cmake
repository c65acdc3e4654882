# Editor tests open real windows: they run under xvfb-run (tools/kadro.sh runs ctest there).

find_package (X11 REQUIRED)

file (GLOB_RECURSE kadroEditorTestSources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tests/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/BlockDriver.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp"
    "${kadroWindowTestMain}")

add_executable (KadroEditorTests ${kadroEditorTestSources})
kadro_use_product (KadroEditorTests)
target_link_libraries (KadroEditorTests PRIVATE GTest::gtest ${X11_LIBRARIES})
# Window tests share one X server and take turns (windows and the pointer they move would
# otherwise cover and steer each other).
gtest_discover_tests (KadroEditorTests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS editor RESOURCE_LOCK x11-desktop)
