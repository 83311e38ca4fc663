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
    set(work ${CMAKE_BINARY_DIR}/test-home/${exe})
    gtest_discover_tests(${exe}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;MESA_SHADER_CACHE_DISABLE=true;XDG_DATA_HOME=${work};RUTLINE_SOURCE_DIR=${CMAKE_SOURCE_DIR};RUTLINE_DATA_DIR=${RUTLINE_DATA_DIR};RUTLINE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  endforeach()
endfunction()
