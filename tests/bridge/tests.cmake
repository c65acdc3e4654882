# The assistant bridge seen from outside: a headless runner hosting the bridge over the
# fake product, and a black-box test that plays the assistant through the folders.
# The runner is part of the tests (not guarded by KADRO_BUILD_TOOLS) because CTest needs it.

add_executable (KadroBridgeRunner
    "${CMAKE_SOURCE_DIR}/tools/bridgerunner/BridgeRunnerMain.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/bridge/FakeBridgeProduct.cpp")
kadro_use_product (KadroBridgeRunner)

add_test (NAME BridgeBlackBox
    COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/tests/bridge/bridge_blackbox_test.py" $<TARGET_FILE:KadroBridgeRunner>)
set_tests_properties (BridgeBlackBox PROPERTIES LABELS "bridge;blackbox" TIMEOUT 240)
