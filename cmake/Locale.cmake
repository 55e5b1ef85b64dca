# Message catalogues: every locale/<code>/.../<domain>.po is compiled with
# msgfmt into bin/locale/<code>/LC_MESSAGES/<domain>.mo, beside the programs.
# Everything that links i18n builds them first.
#
# The templates locale/<domain>.pot come from the sources through
# scripts/update-texts.py, which also merges the catalogues; run it after
# changing texts. With the tests, every template is compiled too, each text
# translated to itself, into bin/texts/<domain>.mo, where the tests of the
# forms look up the texts a form translates (platform/i18n/TextCheck.h), and
# ctest "texts" checks that templates and catalogues hold every text and that
# every shipped language (a folder locale/<code>/) translates all of them.

# Script mode, run by the build for each template:
#   cmake -DMSGEN=... -DMSGFMT=... -DPOT=... -DPO=... -DMO=... -P Locale.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${MSGEN} -o ${PO} ${POT} RESULT_VARIABLE rc ERROR_VARIABLE err)
  # The texts of Windows hold "\r\n" on purpose; msgen warns about each one.
  string(REGEX REPLACE "[^\n]*should not contain the '.r' escape sequence\n" "" err "${err}")
  if(err)
    message("${err}")
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msgen ${POT} failed")
  endif()
  execute_process(COMMAND ${MSGFMT} -o ${MO} ${PO} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msgfmt ${PO} failed")
  endif()
  return()
endif()

find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

file(GLOB_RECURSE SUITE_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/locale/*.po)
set(SUITE_MO_FILES)
foreach(po IN LISTS SUITE_PO_FILES)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/locale ${po})
  string(REGEX MATCH "^[^/]+" code ${rel})
  get_filename_component(domain ${po} NAME_WE)
  set(mo ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/locale/${code}/LC_MESSAGES/${domain}.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/locale/${code}/LC_MESSAGES
    COMMAND ${MSGFMT_EXECUTABLE} --check -o ${mo} ${po}
    DEPENDS ${po}
    COMMENT "Catalogue ${code}/${domain}.mo"
    VERBATIM)
  list(APPEND SUITE_MO_FILES ${mo})
endforeach()

if(SUITE_TESTS)
  find_program(MSGEN_EXECUTABLE msgen REQUIRED)
  find_program(PYTHON3_EXECUTABLE python3 REQUIRED)
  file(GLOB SUITE_POT_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/locale/*.pot)
  foreach(pot IN LISTS SUITE_POT_FILES)
    get_filename_component(domain ${pot} NAME_WE)
    set(po ${CMAKE_BINARY_DIR}/texts/${domain}.po)
    set(mo ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/texts/${domain}.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/texts ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/texts
      COMMAND ${CMAKE_COMMAND} -DMSGEN=${MSGEN_EXECUTABLE} -DMSGFMT=${MSGFMT_EXECUTABLE}
              -DPOT=${pot} -DPO=${po} -DMO=${mo} -P ${CMAKE_CURRENT_LIST_FILE}
      DEPENDS ${pot} ${CMAKE_CURRENT_LIST_FILE}
      COMMENT "Template texts/${domain}.mo"
      VERBATIM)
    list(APPEND SUITE_MO_FILES ${mo})
  endforeach()
  add_test(NAME texts COMMAND ${PYTHON3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/update-texts.py --check)
endif()

add_custom_target(locale ALL DEPENDS ${SUITE_MO_FILES})
add_dependencies(i18n locale)
