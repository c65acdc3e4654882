# Overlay tests open real windows: they run under xvfb-run (tools/kadro.sh runs ctest there).

find_package (X11 REQUIRED)

file (GLOB_RECURSE kadroOverlayTestSources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/overlays/*.cpp")
list (APPEND kadroOverlayTestSources "${CMAKE_SOURCE_DIR}/tests/support/BlockDriver.cpp" "${kadroWindowTestMain}"
    "${kadroDisplayEvents}")

add_executable (KadroOverlayTests ${kadroOverlayTestSources})
kadro_use_product (KadroOverlayTests)
target_link_libraries (KadroOverlayTests PRIVATE GTest::gtest ${X11_LIBRARIES})
add_dependencies (KadroOverlayTests KadroProfileStoreWorker)
target_compile_definitions (KadroOverlayTests PRIVATE
    KADRO_PROFILE_STORE_WORKER="$<TARGET_FILE:KadroProfileStoreWorker>")
gtest_discover_tests (KadroOverlayTests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS editor RESOURCE_LOCK x11-desktop)
