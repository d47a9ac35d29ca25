// The library's methods as the tool names them.  Everything here is read
// from the library's method table (reduce/method_table.h); nothing is
// repeated.
#ifndef TOOL_METHODS_H
#define TOOL_METHODS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace tool {

struct ToolMethod {
  uint8_t code = 0;
  std::string tool_name;    // "cube-diffuse"
  std::string name;         // "RDM_CUBE_DIFFUSE"
  std::string description;
  uint16_t bits = 0;        // bits per pixel of the result
  uint16_t colors = 0;      // colour-table entries of the result
  bool caller_palette = false;  // method 255: needs the caller's palette
};

// Every method, in code order.
std::vector<ToolMethod> AllMethods();

// The method `text` names: its tool name, its RDM_ name (any case) or its
// code (decimal, or hex with 0x).  False when it names none.
bool FindMethodByText(const std::string& text, ToolMethod* method);

// The tool name of the method that takes the caller's 256 colours.
std::string CallerPaletteMethodName();

}  // namespace tool

#endif  // TOOL_METHODS_H
