// Writes the plug-in's developer dumps and exits, as the standalone program
// does when "TARN_DUMP_SCHEMA_PATH", "TARN_DUMP_CURVES_PATH" or
// "TARN_DUMP_FX_LAYOUT_PATH" is set: the editor page's tests compare their
// own tables with these.
//
//   TARN_DUMP_SCHEMA_PATH=schema.json TARN_DUMP_FX_LAYOUT_PATH=layout.json tarnwick_dump
#include <cstdio>

#include "core/plugin/Tarnwick.h"

int main() {
  tarn::InstanceInfo info;
  info.standalone = true;
  auto plug = tarn::MakePlug(info);  // ends the process when a dump variable is set
  std::fprintf(stderr, "tarnwick_dump: set TARN_DUMP_SCHEMA_PATH, TARN_DUMP_CURVES_PATH or TARN_DUMP_FX_LAYOUT_PATH\n");
  return 2;
}
