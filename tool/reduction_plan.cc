#include "tool/reduction_plan.h"

#include "resources/resource_ids.h"
#include "tool/methods.h"
#include "tool/palette_files.h"

namespace tool {

Reduction PlanReduction(const ParsedOptions& options) {
  Reduction reduction;
  const bool has_method = options.Has("method");
  const bool has_palette = options.Has("palette");
  ToolMethod method;
  if (has_method && !FindMethodByText(options.Value("method"), &method))
    throw UsageError("unknown method \"" + options.Value("method") +
                     "\" (duviza --list-methods lists them)");
  if (!has_method && !has_palette)
    throw UsageError("choose a method with --method NAME (duviza --list-methods lists them) or a "
                     "palette with --palette FILE");
  if (has_method && !method.caller_palette) {
    if (has_palette)
      throw UsageError("--palette goes with --method " + CallerPaletteMethodName() +
                       " or alone (a free palette), not with --method " + method.tool_name);
    if (options.Has("bits") || options.Has("precision"))
      throw UsageError("--bits and --precision belong to a free palette (--palette without --method)");
    reduction.kind = Reduction::kMethod;
    reduction.method = method.code;
    return reduction;
  }
  if (!has_palette)
    throw UsageError(std::string("--method ") + method.tool_name + " needs the caller's palette: --palette FILE");
  const std::string path = options.Value("palette");
  reduction.palette = ReadPaletteFile(path);
  const size_t count = reduction.palette.size();
  if (has_method) {
    if (options.Has("bits") || options.Has("precision"))
      throw UsageError("--bits and --precision belong to a free palette (--palette without --method)");
    if (count > 256)
      throw UsageError(path + ": " + std::to_string(count) + " colours; --method " + method.tool_name +
                       " takes at most 256");
    reduction.kind = Reduction::kCaller256;
    reduction.method = method.code;
    return reduction;
  }
  reduction.kind = Reduction::kFreePalette;
  reduction.precision = static_cast<uint16_t>(ParseNumber("precision", options.Value("precision", "256"), 0, 65535));
  if (options.Has("bits")) {
    const long bits = ParseNumber("bits", options.Value("bits"), 1, 8);
    if (bits != 1 && bits != 4 && bits != 8) throw UsageError("--bits takes 1, 4 or 8");
    const size_t room = size_t{1} << bits;
    if (count > room)
      throw UsageError(path + ": " + std::to_string(count) + " colours do not fit --bits " +
                       std::to_string(bits) + " (at most " + std::to_string(room) + ")");
    reduction.bits = static_cast<uint16_t>(bits);
  } else {
    if (count > 256)
      throw UsageError(path + ": " + std::to_string(count) +
                       " colours; a free palette can use at most 256");
    reduction.bits = count <= 2 ? 1 : count <= 16 ? 4 : 8;
  }
  return reduction;
}

ToolError CancelledError() {
  return ToolError(kExitCancelled, "cancelled: " + StatusText(IDS_CANCELED_TEXT));
}

}  // namespace tool
