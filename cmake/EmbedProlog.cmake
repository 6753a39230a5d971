# Turns prolog/<id>-<name>.ps into a C++ table of byte arrays, with CR LF line
# ends and without the comment and blank lines the sources keep.
file(GLOB files ${SRC_DIR}/*.ps)
list(SORT files)
set(body "")
set(table "")
foreach(f ${files})
  get_filename_component(base ${f} NAME_WE)
  string(REGEX MATCH "^[0-9]+" id "${base}")
  if(id STREQUAL "")
    continue()
  endif()
  file(READ ${f} hex HEX)
  # Normalise line ends: drop CR (0d), then write LF (0a) as CR LF.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\1," hex "${hex}")
  string(REPLACE "0d," "" hex "${hex}")
  # Drop comment lines (a % not followed by % or !, so that DSC comments
  # stay) and blank lines: the printer need not read them. The sentinel line
  # end lets the first line match too; a replacement consumes the line end
  # that the next line would start with, hence the loop.
  set(hex "0a,${hex}")
  set(previous "")
  while(NOT previous STREQUAL hex)
    set(previous "${hex}")
    string(REGEX REPLACE
      "0a,(20,|09,)*25,((0[0-9b-f]|2[02-46-9a-f]|[13-9a-f][0-9a-f]),([1-9a-f][0-9a-f],|0[0-9b-f],)*)?0a,"
      "0a," hex "${hex}")
    string(REGEX REPLACE "0a,(20,|09,)*0a," "0a," hex "${hex}")
  endwhile()
  string(REGEX REPLACE "^0a," "" hex "${hex}")
  string(REPLACE "0a," "0d,0a," hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f]),"  "0x\\1," hex "${hex}")
  string(APPEND body "static const unsigned char kProlog${id}[] = {${hex}0};\n")
  string(APPEND table "  {${id}u, kProlog${id}, sizeof(kProlog${id}) - 1},\n")
endforeach()
if(table STREQUAL "")
  set(table "  {0u, nullptr, 0},\n")
endif()
file(WRITE ${OUT}.tmp "// Generated from prolog/*.ps. Do not edit.\n#include \"platform/ModuleResources.h\"\nnamespace velpra {\n${body}\nconst EmbeddedResource kPrologResources[] = {\n${table}};\nconst unsigned kPrologResourceCount = sizeof(kPrologResources) / sizeof(kPrologResources[0]);\n}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
