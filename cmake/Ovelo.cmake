# SPDX-License-Identifier: MIT
# Helpers shared by every folder's CMakeLists.

# Our own code: warnings on. They are errors only where OVELO_WERROR asks for it (CI and the
# Makefile), so a newer compiler's new warning never breaks a user's or packager's build.
function(ovelo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 at -O3 reports overlapping copies inside libstdc++'s own inlined std::string code
  # ("may overlap up to 9223372036854775813 bytes", GCC bug 105329, mended in GCC 13): it says
  # nothing about our code, and a Release build would otherwise stop wherever a literal meets
  # a string.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(OVELO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One static library per layer. Sources are the folder's *.cpp files (listed by glob so a new
# module needs no edit here).
# Usage: ovelo_library(NAME DIR [EXTRA_DIRS dir...] [DEPS lib...] [PRIVATE_DEPS lib...])
function(ovelo_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXTRA_DIRS" ${ARGN})
  set(sources)
  foreach(d ${dir} ${ARG_EXTRA_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND sources ${s})
  endforeach()
  if(NOT sources)
    # A layer without modules yet still links as a library.
    set(sources ${PROJECT_BINARY_DIR}/empty_layer.cpp)
    if(NOT EXISTS ${sources})
      file(WRITE ${sources} "// no modules yet\n")
    endif()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  ovelo_warnings(${name})
endfunction()

# A test program from the *_test.cpp files of a folder, registered with CTest.
# Usage: ovelo_test(NAME DIR LIBS lib... [ENV VAR=value...] [TIMEOUT seconds] [LABELS label...])
function(ovelo_test name dir)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;ENV;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  ovelo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(env
    "OVELO_TREE=${OVELO_TREE}"
    "OVELO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "OVELO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    "TEXMFVAR=${CMAKE_BINARY_DIR}/texmf-var"
    # Fonts the viewer has made stay with the build, as TEXMFVAR's do.
    "OVELO_FONT_DIR=${CMAKE_BINARY_DIR}/ovelo-fonts"
    "TEXMFCNF=${OVELO_TREE}/cfg:"
    "QT_QPA_PLATFORM=offscreen"
    # Empty counts as unset: the per-user files follow each test's HOME.
    "XDG_CONFIG_HOME="
    ${ARG_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# bin/, cfg/texmf.cnf, cfg/ovelo.cnf, fonts/pk, fonts/tfm under ROOT.
function(ovelo_lay_out_tree root)
  file(MAKE_DIRECTORY ${root}/bin ${root}/cfg ${root}/fonts/pk ${root}/fonts/tfm)
  set(OVELO_ROOT ${root})
  set(OVELO_TEXMF_CNF ${root}/cfg/texmf.cnf)
  include(${PROJECT_SOURCE_DIR}/cmake/TexmfCnf.cmake)
  configure_file(${PROJECT_SOURCE_DIR}/cfg/ovelo.cnf ${root}/cfg/ovelo.cnf COPYONLY)
endfunction()
