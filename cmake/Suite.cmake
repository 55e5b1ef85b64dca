# Helpers that give every folder of the layout the same shape:
#   <folder>/*.cpp          -> one static library
#   <folder>/tests/*.cpp    -> one test executable, run by ctest under Wine
#   <folder>/<Program>.cpp  -> the program's entry point (see suite_program)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# suite_library(<name> <folder> [EXCLUDE file...] [DEPS lib...])
function(suite_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${dir}/${ex})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  suite_tests(${name} ${dir})
endfunction()

# One test executable per folder, judged by its exit code (TestMain.cpp: a
# failed test, a skip for no reason of the list, or a filter that runs no test).
function(suite_tests name dir)
  if(NOT SUITE_TESTS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/tests/*.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${name}_tests ${tests})
  target_link_libraries(${name}_tests PRIVATE ${name} testsupport)
  add_dependencies(${name}_tests standin)
  add_test(NAME ${name} COMMAND ${name}_tests)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

# suite_test_part(<test> <executable> <gtest filter> [<property> <value>...])
# A ctest entry that runs only the named tests of a test executable, with
# further ctest properties (RUN_SERIAL for tests that need the focus or the
# display to themselves, a TIMEOUT, LABELS, a RESOURCE_LOCK). The
# executable's main entry leaves those tests out.
function(suite_test_part test exe filter)
  if(NOT SUITE_TESTS)
    return()
  endif()
  add_test(NAME ${test} COMMAND ${exe} --gtest_filter=${filter})
  if(ARGN)
    set_tests_properties(${test} PROPERTIES ${ARGN})
  endif()
  string(REGEX REPLACE "_tests$" "" main ${exe})
  set_property(TEST ${main} APPEND PROPERTY ENVIRONMENT_MODIFICATION "SUITE_EXCLUDE=path_list_append:${filter}")
endfunction()

# suite_program(<Name> <folder> <description> [DEPS lib...])
# Builds <folder>'s library (everything but <Name>.cpp) and the GUI program
# <Name>.exe with its version block, icon and manifest (and <folder>/res/<Name>.rc).
function(suite_program name dir description)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(lib ${dir} NAME)
  suite_library(${lib} ${dir} EXCLUDE ${name}.cpp DEPS ${ARG_DEPS})

  set(PROGRAM_NAME ${name})
  set(PROGRAM_DESCRIPTION "${description}")
  set(PROGRAM_ICON ${CMAKE_SOURCE_DIR}/${dir}/${name}.ico)
  set(PROGRAM_MANIFEST ${CMAKE_SOURCE_DIR}/cmake/program.manifest)
  # A program's own further resources (<folder>/res/<Name>.rc) go into the
  # same script: icons of two scripts would share their image numbers.
  set(PROGRAM_EXTRA_RC "")
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/res/${name}.rc)
    set(PROGRAM_EXTRA_RC "#include \"${dir}/res/${name}.rc\"")
  endif()
  string(REPLACE "." "," PROGRAM_VERSION_COMMAS ${PROJECT_VERSION})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/program.rc.in
                 ${CMAKE_BINARY_DIR}/rc/${name}.rc @ONLY)

  add_executable(${name} WIN32 ${CMAKE_SOURCE_DIR}/${dir}/${name}.cpp
                 ${CMAKE_BINARY_DIR}/rc/${name}.rc)
  target_link_options(${name} PRIVATE -municode)
  target_link_libraries(${name} PRIVATE ${lib})
endfunction()
