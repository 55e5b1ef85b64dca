# Helpers that give every folder of the layout the same shape:
#   <folder>/*.cpp             -> one static library (the window-free core)
#   <folder>/ui/*.cpp          -> the library of its forms and dialogs, on the core
#   <folder>/tests/*.cpp       -> one test executable, run by ctest under Wine
#   <folder>/ui/<Program>.cpp  -> the program's entry point (see suite_program)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# suite_library(<name> <folder> [LAYERED] [EXCLUDE file...] [DEPS lib...] [UI_DEPS lib...] [NO_TESTS])
# LAYERED, with a folder <folder>/ui: <name> is the core, built with DEPS,
# and <name>_ui the forms on it, built with UI_DEPS (EXCLUDE applies to the
# ui folder then); the tests link both. Else one library with both lists
# (and with LAYERED, <name>_ui names it too).
function(suite_library name dir)
  cmake_parse_arguments(ARG "NO_TESTS;LAYERED" "" "EXCLUDE;DEPS;UI_DEPS" ${ARGN})
  if(ARG_LAYERED AND EXISTS ${CMAKE_SOURCE_DIR}/${dir}/ui)
    suite_library(${name} ${dir} DEPS ${ARG_DEPS} NO_TESTS)
    suite_library(${name}_ui ${dir}/ui EXCLUDE ${ARG_EXCLUDE} DEPS ${name} ${ARG_UI_DEPS} NO_TESTS)
    if(NOT ARG_NO_TESTS)
      suite_tests(${name} ${dir} LINK ${name}_ui)
    endif()
    return()
  endif()
  list(APPEND ARG_DEPS ${ARG_UI_DEPS})
  if(ARG_LAYERED)
    # Not split yet: <name>_ui is the one library.
    add_library(${name}_ui INTERFACE)
    target_link_libraries(${name}_ui INTERFACE ${name})
  endif()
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
  if(NOT ARG_NO_TESTS)
    suite_tests(${name} ${dir})
  endif()
endfunction()

# One test executable per folder, judged by its exit code (TestMain.cpp: a
# failed test, a skip for no reason of the list, or a filter that runs no test).
# suite_tests(<name> <folder> [LINK lib]): the executable <name>_tests
# linking <name> (or lib), the ctest entry <name>.
function(suite_tests name dir)
  cmake_parse_arguments(ARG "" "LINK" "" ${ARGN})
  if(NOT SUITE_TESTS)
    return()
  endif()
  if(NOT ARG_LINK)
    set(ARG_LINK ${name})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/tests/*.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${name}_tests ${tests})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LINK} testsupport)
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

# suite_program(<Name> <folder> <description> [DEPS lib...] [UI_DEPS lib...])
# Builds <folder>'s libraries (suite_library; everything but the entry file
# <Name>.cpp, in <folder>/ui when there is one) and the GUI program <Name>.exe
# with its version block, icon and manifest (and <folder>/res/<Name>.rc).
function(suite_program name dir description)
  cmake_parse_arguments(ARG "" "" "DEPS;UI_DEPS" ${ARGN})
  get_filename_component(lib ${dir} NAME)
  suite_library(${lib} ${dir} LAYERED EXCLUDE ${name}.cpp DEPS ${ARG_DEPS} UI_DEPS ${ARG_UI_DEPS})
  set(entry ${CMAKE_SOURCE_DIR}/${dir}/${name}.cpp)
  set(entry_lib ${lib})
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/ui)
    set(entry ${CMAKE_SOURCE_DIR}/${dir}/ui/${name}.cpp)
    set(entry_lib ${lib}_ui)
  endif()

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

  add_executable(${name} WIN32 ${entry} ${CMAKE_BINARY_DIR}/rc/${name}.rc)
  target_link_options(${name} PRIVATE -municode)
  target_link_libraries(${name} PRIVATE ${entry_lib})
endfunction()
