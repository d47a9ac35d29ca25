/*
 * Holds the fixed list of methods and hands out pointers into it, either one entry found by code
 * or the whole array with its length.
 */
#include "reduce/method_table.h"

#include "engine/methods.h"
#include "quantize/methods.h"

namespace {

// Several codes share ReductEngineByte, so the code must travel with the request. Depth and colour
// count are independent: RDM_ENGINE_16 has 16 table entries with 8-bit pixels, RDM_ENGINE_16_4BIT
// the same 16 with 4-bit pixels.
constexpr MethodInfo kMethods[] = {
    {RDM_CUBE_PATTERN, "RDM_CUBE_PATTERN", 8, 256, 216, ReductCubePattern},
    {RDM_CUBE_DIFFUSE, "RDM_CUBE_DIFFUSE", 8, 256, 216, ReductCubeDiffuse},
    {RDM_488_DIFFUSE, "RDM_488_DIFFUSE", 8, 256, 256, Reduct488Diffuse},
    {RDM_ENGINE_256, "RDM_ENGINE_256", 8, 256, 256, ReductEngineByte},
    {RDM_PRESET_A, "RDM_PRESET_A", 8, 256, 256, ReductEngineByte},
    {RDM_PRESET_B, "RDM_PRESET_B", 8, 256, 256, ReductEngineByte},
    {RDM_PRESET_C, "RDM_PRESET_C", 8, 256, 256, ReductEngineByte},
    {RDM_ENGINE_16, "RDM_ENGINE_16", 8, 16, 16, ReductEngineByte},
    {RDM_ENGINE_16_4BIT, "RDM_ENGINE_16_4BIT", 4, 16, 16, ReductEngineNibble},
    {RDM_CALLER_PALETTE, "RDM_CALLER_PALETTE", 8, 256, 256, ReductEngineByte},
};

}  // namespace

const MethodInfo* FindMethod(MethodCode method) {
  for (const MethodInfo& info : kMethods)
    if (info.code == method) return &info;
  return nullptr;
}

const MethodInfo* MethodTable(int* count) {
  *count = static_cast<int>(sizeof kMethods / sizeof kMethods[0]);
  return kMethods;
}
