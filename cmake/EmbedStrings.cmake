# Turns string-table text files into one C++ source that registers the language's table.
# Inputs: LANG, OUT, FILES (list). Each file holds lines "<id><TAB><text>"; see core/ResStrings.h.
set(_all "")
foreach(_f IN LISTS FILES)
  file(READ ${_f} _text)
  string(APPEND _all "${_text}\n")
endforeach()
string(FIND "${_all}" ")TSRSTR\"" _bad)
if(NOT _bad EQUAL -1)
  message(FATAL_ERROR "string table ${LANG} holds the raw-string delimiter")
endif()
# The names carry the language, so that the tables of one target may share a translation unit.
set(_src "// Generated from the string-table files; do not edit.\n#include \"ResStrings.h\"\nnamespace {\nconst char kTable_${LANG}[] = R\"TSRSTR(${_all})TSRSTR\";\nconst bool kRegistered_${LANG} = RegisterStringTable(\"${LANG}\", kTable_${LANG});\n}\nextern \"C\" const bool* TessaroStrings_${LANG}() { return &kRegistered_${LANG}; }\n")
file(WRITE ${OUT}.tmp "${_src}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
