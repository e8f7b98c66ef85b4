# One static library per folder, its sources found by glob so new files need no edit here,
# and one GoogleTest program per folder's tests/ registered with CTest under the folder's label.
#
#   larkspool_module(NAME name [LIBS ...])
function(larkspool_module)
  cmake_parse_arguments(M "" "NAME" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${M_NAME} STATIC ${sources})
    target_link_libraries(${M_NAME} PUBLIC ${M_LIBS})
  else()
    # A folder whose sources are still to come: link through to what it names.
    add_library(${M_NAME} INTERFACE)
    target_link_libraries(${M_NAME} INTERFACE ${M_LIBS})
  endif()
  larkspool_tests(NAME ${M_NAME} LIBS ${M_NAME} ${M_TEST_LIBS})
endfunction()

#   larkspool_tests(NAME name LIBS ... [SUBFOLDERS] [EXCLUDE file ...]): tests/*.cpp of the
#   current folder (with SUBFOLDERS, tests/*/*.cpp too, for tests grouped like the code) but
#   the EXCLUDE ones (test helpers compiled once into a library of their own, or programs)
function(larkspool_tests)
  cmake_parse_arguments(T "SUBFOLDERS" "NAME" "LIBS;EXCLUDE" ${ARGN})
  if(NOT LARKSPOOL_TESTING)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(T_SUBFOLDERS)
    file(GLOB grouped CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*/*.cpp)
    list(APPEND tests ${grouped})
  endif()
  foreach(file ${T_EXCLUDE})
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/${file})
  endforeach()
  if(NOT tests)
    return()
  endif()
  add_executable(${T_NAME}_tests ${tests})
  larkspool_unity(${T_NAME}_tests)
  target_link_libraries(${T_NAME}_tests PRIVATE ${T_LIBS} larkspool_test_support GTest::gtest_main GTest::gmock)
  larkspool_test_pch(${T_NAME}_tests)
  target_compile_definitions(${T_NAME}_tests PRIVATE
    LARKSPOOL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LARKSPOOL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${T_NAME}_tests
    PROPERTIES LABELS ${T_NAME}
    DISCOVERY_TIMEOUT 60)
endfunction()

# GoogleTest, the JSON library and the standard headers most tests include, parsed once for
# every test program instead of once per test file: one precompiled header that each test
# program reuses. GCC takes a precompiled header only from a compile with the same code flags,
# so the host that builds it compiles as a test program does (-fPIE, not a library's -fPIC),
# and every test program takes -pthread, which the GTK ones get from pkg-config: the macro it
# defines would make GCC pass the header over.
#   larkspool_test_pch(TARGET)
function(larkspool_test_pch target)
  if(NOT TARGET larkspool_test_pch)
    set(host ${PROJECT_BINARY_DIR}/test_pch.cpp)
    file(CONFIGURE OUTPUT ${host} CONTENT "// The test programs' precompiled header is built with this.\n")
    add_library(larkspool_test_pch OBJECT ${host})
    target_link_libraries(larkspool_test_pch PRIVATE GTest::gtest nlohmann_json::nlohmann_json)
    set_target_properties(larkspool_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(larkspool_test_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE} -pthread)
    target_precompile_headers(larkspool_test_pch PRIVATE
      <gtest/gtest.h> <nlohmann/json.hpp>
      <chrono> <filesystem> <fstream> <functional> <optional> <string> <thread> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM larkspool_test_pch)
  target_compile_options(${target} PRIVATE -pthread)
endfunction()

# A program's or a library's files compiled a few to a unit: the headers they share are parsed,
# and GoogleTest's and the JSON library's templates instantiated and optimised, once per unit
# instead of once per file, which is most of a file's compile (a library's files take more to
# a unit, as each adds less of its own). Helpers of one file stay apart from another's in their
# own anonymous namespace, so two files of one folder never give a file-local helper the same
# name: a helper both need goes into a header of theirs. Two files whose names still meet are
# kept out with SKIP_UNITY_BUILD_INCLUSION.
#   larkspool_unity(TARGET [BATCH n])
function(larkspool_unity target)
  cmake_parse_arguments(U "" "BATCH" "" ${ARGN})
  if(NOT U_BATCH)
    set(U_BATCH 6)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${U_BATCH})
endfunction()

# The libraries' precompiled header: the JSON library, which core/json.h and so nearly every
# file includes (about two thirds of a plain file's compile), and the standard headers most
# files use, parsed once for the whole tree. GCC takes it only from a compile with the same
# code flags, so its host compiles as a library file does (-fPIC) and every library takes
# -pthread, which the GTK ones get from pkg-config. Each library is compiled in units too.
#   larkspool_library_pch(): every C++ static library below the top folder
function(larkspool_library_pch)
  set(host ${PROJECT_BINARY_DIR}/library_pch.cpp)
  file(CONFIGURE OUTPUT ${host} CONTENT "// The libraries' precompiled header is built with this.\n")
  add_library(larkspool_library_pch OBJECT ${host})
  target_link_libraries(larkspool_library_pch PRIVATE nlohmann_json::nlohmann_json)
  target_compile_options(larkspool_library_pch PRIVATE -pthread)
  target_precompile_headers(larkspool_library_pch PRIVATE
    <nlohmann/json.hpp>
    <chrono> <filesystem> <functional> <map> <memory> <mutex> <optional> <string> <thread> <vector>)
  larkspool_static_libraries(libraries ${PROJECT_SOURCE_DIR})
  foreach(lib ${libraries})
    target_precompile_headers(${lib} REUSE_FROM larkspool_library_pch)
    target_compile_options(${lib} PRIVATE -pthread)
    larkspool_unity(${lib} BATCH 8)
  endforeach()
endfunction()

# The C++ static libraries made in DIR and its subfolders (SQLite, which is C, is not one).
function(larkspool_static_libraries out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT target STREQUAL "larkspool_sqlite")
      list(APPEND found ${target})
    endif()
  endforeach()
  foreach(child ${children})
    larkspool_static_libraries(more ${child})
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
