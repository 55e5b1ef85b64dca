# Message catalogues: every locale/<code>/.../<domain>.po is compiled with
# msgfmt into bin/locale/<code>/LC_MESSAGES/<domain>.mo, beside the programs.
# Everything that links i18n builds them first.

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
    COMMAND ${MSGFMT_EXECUTABLE} --check-format -o ${mo} ${po}
    DEPENDS ${po}
    COMMENT "Catalogue ${code}/${domain}.mo"
    VERBATIM)
  list(APPEND SUITE_MO_FILES ${mo})
endforeach()

add_custom_target(locale ALL DEPENDS ${SUITE_MO_FILES})
add_dependencies(i18n locale)
