# Writes OUTPUT, a C++ source holding FactoryPresetTable: one row per preset
# file below FACTORY_DIR ("Voices/<Category>/<Name>.twv",
# "Performances/<Category>/<Name>.twp"), sorted by path byte for byte, each
# with the file's whole text. Run as a script: cmake -DFACTORY_DIR=...
# -DOUTPUT=... -P EmbedFactoryPresets.cmake
file(GLOB_RECURSE files RELATIVE ${FACTORY_DIR}
  ${FACTORY_DIR}/Voices/*.twv ${FACTORY_DIR}/Performances/*.twp)
list(SORT files COMPARE STRING)

set(delimiter "tarnfactory")
set(rows "")
set(texts "")
set(index 0)
foreach(file IN LISTS files)
  if(NOT file MATCHES "^(Voices/[^/]+/[^/]+\\.twv|Performances/[^/]+/[^/]+\\.twp)$")
    message(FATAL_ERROR "Factory preset ${file}: expected Voices/<Category>/<Name>.twv or "
                        "Performances/<Category>/<Name>.twp (one category folder)")
  endif()
  file(READ ${FACTORY_DIR}/${file} text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  string(FIND "${file}" ")${delimiter}\"" pathClash)
  if(NOT clash EQUAL -1 OR NOT pathClash EQUAL -1)
    message(FATAL_ERROR "Factory preset ${file} holds the text )${delimiter}\"")
  endif()
  if(NOT text MATCHES "\n$")
    message(FATAL_ERROR "Factory preset ${file} does not end with a newline")
  endif()
  # Each text is an array of its own, its length taken from the array's size:
  # a string_view made from the literal would have the compiler count the
  # characters of every preset while it evaluates the table.
  string(APPEND texts "constexpr char kText${index}[] = R\"${delimiter}(${text})${delimiter}\";\n")
  string(APPEND rows "    {R\"${delimiter}(${file})${delimiter}\", {kText${index}, sizeof kText${index} - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(source "// Generated from editor/library/factory by EmbedFactoryPresets.cmake; do not edit.\n")
string(APPEND source "#include \"editor/library/FactoryPresetTable.h\"\n\nnamespace tarn {\n\n")
list(LENGTH files count)
if(count EQUAL 0)
  string(APPEND source "std::span<const FactoryPresetRow> FactoryPresetTable() { return {}; }\n")
else()
  string(APPEND source "namespace {\n\n${texts}\nconstexpr FactoryPresetRow kRows[] = {\n${rows}};\n\n}  // namespace\n\n")
  string(APPEND source "std::span<const FactoryPresetRow> FactoryPresetTable() { return kRows; }\n")
endif()
string(APPEND source "\n}  // namespace tarn\n")

# Rewritten only when it changed, so that an unchanged table compiles nothing.
set(previous "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
endif()
if(NOT previous STREQUAL source)
  file(WRITE ${OUTPUT} "${source}")
endif()
