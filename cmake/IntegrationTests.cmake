# Integration tests load the built bundle in hosts: our headless test host and Ardour.

find_package (Python3 REQUIRED COMPONENTS Interpreter)

set (KADRO_VST3_BUNDLE "$<TARGET_FILE_DIR:Kadro_VST3>/../..")

add_test (NAME TestHost.LoadsTheBundle
    COMMAND ${Python3_EXECUTABLE} -m unittest -v test_testhost
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/tests/integration")
set_tests_properties (TestHost.LoadsTheBundle PROPERTIES
    LABELS integration
    ENVIRONMENT "KADRO_TESTHOST=$<TARGET_FILE:KadroTestHost>;KADRO_VST3=${KADRO_VST3_BUNDLE}")

if (KADRO_REAL_HOST_TESTS)
    find_program (KADRO_ARDOUR_LUA ardour7-lua REQUIRED)
    add_test (NAME Ardour.LoadsAndPlaysTheBundle
        COMMAND bash "${CMAKE_SOURCE_DIR}/tests/integration/ardour/run_ardour_session.sh" "${KADRO_VST3_BUNDLE}")
    set_tests_properties (Ardour.LoadsAndPlaysTheBundle PROPERTIES LABELS "integration;ardour" TIMEOUT 300)
endif()
