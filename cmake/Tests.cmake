# Unit tests link the product library and borrow its definitions and include folders, so
# they exercise exactly the code that ships. Integration tests drive the built bundle.

find_package (GTest REQUIRED)
include (GoogleTest)

file (GLOB_RECURSE kadroUnitTestSources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tests/core/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/data/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/bridge/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/kit/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/*.cpp")
# Tests that need an X server live in a "desktop" folder; their folder's tests.cmake builds them.
list (FILTER kadroUnitTestSources EXCLUDE REGEX "/tests/[^/]+/desktop/")

# The window test programs have their own main.
list (FILTER kadroUnitTestSources EXCLUDE REGEX "/tests/support/WindowTestMain\\.cpp$")
set (kadroWindowTestMain "${CMAKE_SOURCE_DIR}/tests/support/WindowTestMain.cpp")
# Every program that pumps JUCE's message loop with tests/support/MessagePump.h links this.
set (kadroDisplayEvents "${CMAKE_SOURCE_DIR}/tests/support/DisplayEvents.cpp")

add_executable (KadroTests ${kadroUnitTestSources})
kadro_use_product (KadroTests)
target_link_libraries (KadroTests PRIVATE GTest::gtest)
target_compile_definitions (KadroTests PRIVATE KADRO_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
# The helper half of a two-process test is run by that test itself, never on its own.
gtest_discover_tests (KadroTests DISCOVERY_TIMEOUT 60 TEST_FILTER "-NamedLockHelperProcess.*" PROPERTIES LABELS unit)

# Guards: dependencies run one way: model <- data <- engine and processor <- overlays <- editor.
# The core and data know nothing of the editor or the GUI; the model stands on juce_core alone;
# data uses only the model of the core and only the kit's platform layer; the overlays know
# nothing of the editor; the kit knows nothing of Kadro; the platform layer stands on JUCE alone.
add_test (NAME CoreHasNoGuiIncludes
    COMMAND sh -c "! grep -rnE '#include.*(editor/|overlays/|juce_gui_basics|juce_gui_extra|JuceHeader)' '${CMAKE_SOURCE_DIR}/src/core' '${CMAKE_SOURCE_DIR}/src/data'")
add_test (NAME CoreModelStandsAlone
    COMMAND sh -c "! grep -rnE '#include' '${CMAKE_SOURCE_DIR}/src/core/model' | grep -vE '#include (<juce_core/juce_core.h>|<[a-z_]+>|\"core/model/)'")
add_test (NAME DataUsesOnlyCoreModel
    COMMAND sh -c "! grep -rn '#include \"core/' '${CMAKE_SOURCE_DIR}/src/data' | grep -v '#include \"core/model/'")
add_test (NAME DataUsesOnlyKitPlatform
    COMMAND sh -c "! grep -rnE '#include \"(kit/(services|settings|theme)|bridge/)' '${CMAKE_SOURCE_DIR}/src/data'")
add_test (NAME OverlaysKnowNothingOfEditor
    COMMAND sh -c "! grep -rn '#include \"editor/' '${CMAKE_SOURCE_DIR}/src/overlays'")
add_test (NAME KitKnowsNothingOfKadro
    COMMAND sh -c "! grep -rnE '#include \"(core/|data/|bridge/|editor/|overlays/)|JuceHeader' '${CMAKE_SOURCE_DIR}/src/kit'")
add_test (NAME KitPlatformStandsAlone
    COMMAND sh -c "! grep -rnE '#include \"kit/(services|settings|theme)' '${CMAKE_SOURCE_DIR}/src/kit/platform'")
# No circle of includes between rooms (model, core, data, bridge, each kit folder, editor,
# overlays); a header and its source count as one. Circles inside one room are listed only.
add_test (NAME NoIncludeCirclesAcrossRooms
    COMMAND python3 "${CMAKE_SOURCE_DIR}/tests/scripts/include_circles.py" "${CMAKE_SOURCE_DIR}/src")

if (KADRO_BUILD_TOOLS)
    include (cmake/IntegrationTests.cmake)
endif()

# A test folder may add its own executables or CTest entries.
file (GLOB kadroExtraTestFiles CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*/tests.cmake")
foreach (extra ${kadroExtraTestFiles})
    include (${extra})
endforeach()

# The kit compiled on its own: only src/kit is on the include path (through a folder that
# holds nothing but a link to it), so an include of core, data, bridge, editor or overlay
# code fails to build here.
file (MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/kit-alone")
file (CREATE_LINK "${CMAKE_SOURCE_DIR}/src/kit" "${CMAKE_BINARY_DIR}/kit-alone/kit" SYMBOLIC)
file (GLOB_RECURSE kadroKitSources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/kit/*.cpp")
add_library (KadroKitAlone OBJECT ${kadroKitSources})
target_include_directories (KadroKitAlone PRIVATE
    "${CMAKE_BINARY_DIR}/kit-alone"
    "${JUCE_MODULES_DIR}"
    "${CMAKE_BINARY_DIR}/juce_binarydata_KadroResources/JuceLibraryCode"
    "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
target_compile_definitions (KadroKitAlone PRIVATE "$<TARGET_PROPERTY:Kadro,COMPILE_DEFINITIONS>")
# FreeType's headers, which the product has through JUCE's graphics module.
pkg_check_modules (KADRO_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries (KadroKitAlone PRIVATE project_juce_options PkgConfig::KADRO_FREETYPE)
add_dependencies (KadroKitAlone KadroResources)
