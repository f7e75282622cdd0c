cmake_minimum_required(VERSION 3.25)
# Fails when a source marks texts for translation without being listed in
# POTFILES, or when a translation lacks a text of the template (missing,
# empty or fuzzy). Run with -DSOURCE_DIR= -DPOT= -DMSGCMP=.
file(STRINGS ${SOURCE_DIR}/po/POTFILES listed REGEX "^[^#]")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/app/*.[ch]pp ${SOURCE_DIR}/shell/*.[ch]pp ${SOURCE_DIR}/vault/*.[ch]pp
     ${SOURCE_DIR}/bridge/*.[ch]pp ${SOURCE_DIR}/platform/*.[ch]pp ${SOURCE_DIR}/webext/*.[ch]pp)
set(unlisted "")
foreach(source IN LISTS sources)
  file(READ ${SOURCE_DIR}/${source} text)
  if(text MATCHES "[^A-Za-z0-9_]N?_\\(\"" AND NOT source IN_LIST listed)
    list(APPEND unlisted ${source})
  endif()
endforeach()
if(unlisted)
  message(FATAL_ERROR "texts marked for translation in files missing from po/POTFILES: ${unlisted}")
endif()

file(STRINGS ${SOURCE_DIR}/po/LINGUAS languages REGEX "^[^#]")
foreach(lang IN LISTS languages)
  execute_process(COMMAND ${MSGCMP} ${SOURCE_DIR}/po/${lang}.po ${POT} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "po/${lang}.po does not translate every text of the template")
  endif()
endforeach()
