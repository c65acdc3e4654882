# Editor tests open real windows: they run under xvfb-run (tools/kadro.sh runs ctest there).

find_package (X11 REQUIRED)

file (GLOB_RECURSE kadroEditorTestSources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/editor/*.cpp")

add_executable (KadroEditorTests ${kadroEditorTestSources})
target_link_libraries (KadroEditorTests PRIVATE Kadro project_juce_options GTest::gtest ${X11_LIBRARIES})
target_compile_definitions (KadroEditorTests PRIVATE ${KADRO_PLUGIN_DEFINITIONS})
target_include_directories (KadroEditorTests PRIVATE ${KADRO_PLUGIN_INCLUDES} "${CMAKE_SOURCE_DIR}/tests")
gtest_discover_tests (KadroEditorTests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS editor)
