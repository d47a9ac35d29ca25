// The library's methods as the tool names them: each code the library
// serves with the tool's own command-line name, the header's RDM_ name and
// a line of description.  What a method's result looks like (its depth and
// colour table) is not written here: the tool asks the library
// (method_probe.h), so that a listing can never disagree with a result.
#ifndef TOOL_METHODS_H
#define TOOL_METHODS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace tool {

struct ToolMethod {
  uint8_t code = 0;
  const char* tool_name = "";    // "cube-diffuse"
  const char* rdm_name = "";     // "RDM_CUBE_DIFFUSE"
  const char* description = "";
  bool caller_palette = false;   // method 255: needs the caller's 256 colours
};

// Every method, in code order.
const std::vector<ToolMethod>& AllMethods();

// The method `text` names: its tool name, its RDM_ name (any case) or its
// code (decimal, or hex with 0x).  False when it names none.
bool FindMethodByText(const std::string& text, ToolMethod* method);

// The tool name of the method that takes the caller's 256 colours.
std::string CallerPaletteMethodName();

}  // namespace tool

#endif  // TOOL_METHODS_H
