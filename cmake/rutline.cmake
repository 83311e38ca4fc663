# rutline_library(NAME DEPS...): a static library of every .cpp file in the
# calling folder, with the source root on the include path.
function(rutline_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# rutline_tests(DEPS...): one test program per *_test.cpp file in the calling
# folder, each linked with the given libraries and GoogleTest's main.
# Every test runs with the headless drivers and a private home folder.
# The programs named in RUTLINE_X_SERVER_TESTS (by file stem) drive a
# window under an X server: they carry the label "x_server", and the test
# command runs them after the others, fewer at once.
function(rutline_tests)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix ${rel})
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(exe ${prefix}_${stem})
    add_executable(${exe} ${src} ${helpers})
    target_link_libraries(${exe} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    # gtest_discover_tests passes only the first entry of an ENVIRONMENT
    # list on to the tests, so each program sets its environment itself
    # (tests/support/test_environment.cpp), however it is started.
    target_sources(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/test_environment.cpp)
    target_compile_definitions(${exe} PRIVATE
      RUTLINE_TEST_HOME="${CMAKE_BINARY_DIR}/test-home/${exe}"
      RUTLINE_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      RUTLINE_TEST_DATA_DIR="${RUTLINE_DATA_DIR}"
      RUTLINE_TEST_LINES_DIR="${CMAKE_BINARY_DIR}/lines"
      RUTLINE_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    # CTest's timeout is only the backstop for a test that hangs: long
    # enough that a busy machine (every core taken by other builds) does
    # not reach it.
    set(properties TIMEOUT 900)
    if(stem IN_LIST RUTLINE_X_SERVER_TESTS)
      list(APPEND properties LABELS x_server)
    endif()
    # Suites named *LongRace* run minutes of simulated races: they carry the
    # label "long_race", which the sanitizer pass leaves out.
    file(READ ${src} text)
    string(FIND "${text}" "LongRace" long)
    if(long EQUAL -1)
      gtest_discover_tests(${exe}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties})
    else()
      gtest_discover_tests(${exe}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "-*LongRace*"
        PROPERTIES ${properties})
      gtest_discover_tests(${exe}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "*LongRace*"
        PROPERTIES TIMEOUT 1200 LABELS long_race)
    endif()
  endforeach()
endfunction()
