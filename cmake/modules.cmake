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

#   larkspool_tests(NAME name LIBS ...): tests/*.cpp of the current folder
function(larkspool_tests)
  cmake_parse_arguments(T "" "NAME" "LIBS" ${ARGN})
  if(NOT LARKSPOOL_TESTING)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${T_NAME}_tests ${tests})
  target_link_libraries(${T_NAME}_tests PRIVATE ${T_LIBS} larkspool_test_support GTest::gtest_main GTest::gmock)
  target_compile_definitions(${T_NAME}_tests PRIVATE
    LARKSPOOL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LARKSPOOL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${T_NAME}_tests
    PROPERTIES LABELS ${T_NAME}
    DISCOVERY_TIMEOUT 60)
endfunction()
