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
  # Helpers every test program may share (tests/support).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    VARLO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
