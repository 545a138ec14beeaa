# The Windows build's console window under Wine, on the virtual desktop of
# the window tests (Xvfb, openbox, xdotool). The Windows programs are built
# with the cross compiler through scripts/build-windows.sh; without it, or
# without Wine, the tests are skipped.
find_package(X11 REQUIRED)
find_package(ZLIB REQUIRED)

# The programs themselves come from the Windows tests' build fixture.
set(windows_programs ${PROJECT_BINARY_DIR}/windows)

set(gdi_wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/gdi-wine-prefix)
add_executable(gdi_window_tests ${CMAKE_CURRENT_SOURCE_DIR}/gdi_test.cpp ${PROJECT_SOURCE_DIR}/tests/support/desktop.cpp)
target_link_libraries(gdi_window_tests PRIVATE test_process X11::X11 ZLIB::ZLIB GTest::gtest_main)
target_compile_definitions(gdi_window_tests PRIVATE
  WINDOWS_PROGRAMS_DIR="${windows_programs}"
  WINE_PREFIX="${gdi_wine_prefix}"
  ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/gdi-artifacts")

add_test(NAME WindowsConsoleWindow.Prefix COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/prefix.sh ${gdi_wine_prefix})
set_tests_properties(WindowsConsoleWindow.Prefix PROPERTIES FIXTURES_SETUP gdi_wine_prefix
                     FIXTURES_REQUIRED windows_programs
                     SKIP_RETURN_CODE 77 TIMEOUT 120 RESOURCE_LOCK gdi_wine_prefix)
# One Wine server per prefix: the tests take turns. They drive a real X
# server, as the window tests do.
gtest_discover_tests(gdi_window_tests PROPERTIES TIMEOUT 180
                     SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" LABELS real-display
                     FIXTURES_REQUIRED gdi_wine_prefix
                     RESOURCE_LOCK gdi_wine_prefix)

# The console programs in Wine's own console window, wineconsole, on the
# same virtual desktop and prefix, under the tests' console parent.
add_executable(wineconsole_tests ${CMAKE_CURRENT_SOURCE_DIR}/wineconsole_test.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/desktop.cpp)
target_link_libraries(wineconsole_tests PRIVATE test_process X11::X11 ZLIB::ZLIB GTest::gtest_main)
target_compile_definitions(wineconsole_tests PRIVATE
  WINDOWS_PROGRAMS_DIR="${windows_programs}"
  WINE_PREFIX="${gdi_wine_prefix}"
  ARTIFACT_DIR="${CMAKE_CURRENT_BINARY_DIR}/wineconsole-artifacts")
gtest_discover_tests(wineconsole_tests PROPERTIES TIMEOUT 180
                     SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" LABELS real-display
                     FIXTURES_REQUIRED gdi_wine_prefix
                     RESOURCE_LOCK gdi_wine_prefix)
