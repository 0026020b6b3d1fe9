# varlo_precompile(<target> core|widgets [TEST])
# With VARLO_PCH on, precompiles the Qt, standard and GoogleTest headers most units of a Qt
# target include: parsing them was most of each unit's time in the sanitizer build.
# Off by default, so the release build still shows a unit that misses an include.
function(varlo_precompile target kind)
  if(NOT VARLO_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "TEST;QTEST" "" "" ${ARGN})
  set(headers <algorithm> <cstdint> <functional> <memory> <string> <vector>
              <QByteArray> <QDir> <QFile> <QFileInfo> <QObject> <QString> <QStringList>)
  if(kind STREQUAL "widgets")
    list(APPEND headers <QAction> <QApplication> <QComboBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit>
                        <QMenu> <QPainter> <QPushButton> <QVBoxLayout> <QWidget>)
  endif()
  if(ARG_TEST)
    list(APPEND headers <gtest/gtest.h> <QTemporaryDir>)
  endif()
  if(ARG_QTEST)
    list(APPEND headers <QTest>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# varlo_add_tests(<name> LIBS <targets...>)
# One GoogleTest executable per target, built from <folder>/tests/*.cpp and registered with CTest.
function(varlo_add_tests name)
  if(NOT VARLO_BUILD_TESTS OR (VARLO_TSAN AND NOT name IN_LIST VARLO_TSAN_TESTS))
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  # A program on the shared widget application waits for the threads Qt ended for it.
  foreach(source ${test_sources})
    file(STRINGS ${source} uses_widget_app REGEX "#include \"WidgetTestApp.h\"")
    if(uses_widget_app)
      list(APPEND test_sources ${PROJECT_SOURCE_DIR}/tests/support/QtThreadEnds.cpp)
      break()
    endif()
  endforeach()
  add_executable(${name} ${test_sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(qt_kind "")
  foreach(lib ${ARG_LIBS})
    if(lib MATCHES "^(console_ui|console_web|builder_ui|plugin_ide|plugin_host|inhouse_widgets)$")
      set(qt_kind widgets)
    elseif(qt_kind STREQUAL "" AND lib MATCHES "^(inhouse_core|console_core|console_cloud|builder_core|plugin_core)$")
      set(qt_kind core)
    endif()
  endforeach()
  if(NOT qt_kind STREQUAL "")
    set(qtest "")
    if("Qt6::Test" IN_LIST ARG_LIBS)
      set(qtest QTEST)
    endif()
    varlo_precompile(${name} ${qt_kind} TEST ${qtest})
  endif()
  # Helpers every test program may share (tests/support).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    VARLO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# varlo_add_thread_ends_test(<program> <test filter>)
# Runs the filtered tests of a program with every thread that ends held back a while
# (tests/support/HeldThreadEnds.cpp): the test fails when the program begins to exit
# before the threads it ended are gone.
function(varlo_add_thread_ends_test program filter)
  if(NOT TARGET ${program})
    return()
  endif()
  if(NOT TARGET varlo_held_thread_ends)
    add_library(varlo_held_thread_ends SHARED ${PROJECT_SOURCE_DIR}/tests/support/HeldThreadEnds.cpp)
    # Preloaded: it runs before the sanitizers' runtime is set up, so it is not instrumented.
    target_compile_options(varlo_held_thread_ends PRIVATE -fno-sanitize=all)
    target_link_options(varlo_held_thread_ends PRIVATE -fno-sanitize=all)
    target_link_libraries(varlo_held_thread_ends PRIVATE ${CMAKE_DL_LIBS})
  endif()
  add_dependencies(${program} varlo_held_thread_ends)
  set(preload $<TARGET_FILE:varlo_held_thread_ends>)
  if(VARLO_SANITIZE)
    # The sanitizer's runtime must come first.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(preload ${asan}:${preload})
  endif()
  add_test(NAME ${program}.ThreadsItEndedAreGoneBeforeItExits COMMAND ${program} --gtest_filter=${filter})
  set_tests_properties(${program}.ThreadsItEndedAreGoneBeforeItExits PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LD_PRELOAD=${preload}")
endfunction()
