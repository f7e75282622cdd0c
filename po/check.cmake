cmake_minimum_required(VERSION 3.25)
# Fails when a source marks texts for translation without being listed in
# POTFILES, or when a translation lacks a text of the template (missing,
# empty or fuzzy), or when the built desktop file and metainfo lack a listed
# language, or the schema names another text domain. Run with -DSOURCE_DIR=
# -DPOT= -DMSGCMP= -DDATA_DIR= (the built data files) -DDOMAIN= -DAPP_ID=.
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
# The data files with texts of their own: the desktop file, the metainfo, the schema.
file(GLOB data_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/data/*.desktop ${SOURCE_DIR}/data/*.metainfo.xml
     ${SOURCE_DIR}/data/*.gschema.xml)
foreach(source IN LISTS data_files)
  if(NOT source IN_LIST listed)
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

# The schema's summaries and descriptions are looked up in the shell's domain.
file(READ ${SOURCE_DIR}/data/${APP_ID}.gschema.xml schema)
if(NOT schema MATCHES "<schemalist gettext-domain=\"${DOMAIN}\">")
  message(FATAL_ERROR "data/${APP_ID}.gschema.xml does not name the text domain ${DOMAIN}")
endif()

# What is installed carries every language: each translatable key of the
# desktop file, and the metainfo's texts.
file(STRINGS ${SOURCE_DIR}/data/${APP_ID}.desktop template REGEX "^(Name|GenericName|Comment|Keywords)=")
file(STRINGS ${DATA_DIR}/${APP_ID}.desktop built)
file(READ ${DATA_DIR}/${APP_ID}.metainfo.xml metainfo)
foreach(lang IN LISTS languages)
  foreach(line IN LISTS template)
    string(REGEX REPLACE "=.*" "" key "${line}")
    set(found "")
    foreach(b IN LISTS built)
      if(b MATCHES "^${key}\\[${lang}\\]=.")
        set(found yes)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "the built ${APP_ID}.desktop has no ${key}[${lang}]")
    endif()
  endforeach()
  string(REGEX MATCHALL "xml:lang=\"${lang}\"" translated "${metainfo}")
  list(LENGTH translated count)
  if(count EQUAL 0)
    message(FATAL_ERROR "the built ${APP_ID}.metainfo.xml has no text in ${lang}")
  endif()
endforeach()
