# The scripts the shell puts into pages live in .js files of their own; each is built into the
# binary as a header, `velmora::scripts::<name>`, with the project's constants (@VELMORA_...@) put
# in where it names them, so that the channel names and limits have one source. The configured
# .js files are what the page-scripts-lint test reads.
set(VELMORA_PAGE_SCRIPTS_DIR ${VELMORA_GENERATED_DIR}/scripts)
set_property(GLOBAL PROPERTY VELMORA_PAGE_SCRIPTS "")

# Pieces more than one script holds, each put in where a script names it, indented as the scripts'
# bodies are: @VELMORA_OWN_ORIGIN@ is webext/own-origin.js, a function of a window giving a reader of
# its document's security origin.
file(READ ${CMAKE_SOURCE_DIR}/webext/own-origin.js VELMORA_OWN_ORIGIN)
string(REGEX REPLACE "\n$" "" VELMORA_OWN_ORIGIN "${VELMORA_OWN_ORIGIN}")
string(REPLACE "\n" "\n  " VELMORA_OWN_ORIGIN "${VELMORA_OWN_ORIGIN}")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                           ${CMAKE_SOURCE_DIR}/webext/own-origin.js)

function(velmora_page_script name source)
  set(script ${VELMORA_PAGE_SCRIPTS_DIR}/${name}.js)
  configure_file(${source} ${script} @ONLY)
  file(READ ${script} text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  file(WRITE ${script}.hpp.new
       "#pragma once\n// Built from ${source}.\nnamespace velmora::scripts {\n"
       "inline constexpr char ${name}[] = R\"JS(${text})JS\";\n}  // namespace velmora::scripts\n")
  configure_file(${script}.hpp.new ${VELMORA_PAGE_SCRIPTS_DIR}/${name}.hpp COPYONLY)
  set_property(GLOBAL APPEND PROPERTY VELMORA_PAGE_SCRIPTS ${script})
endfunction()
