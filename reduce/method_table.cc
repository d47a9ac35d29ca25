#include "reduce/method_table.h"

#include "engine/methods.h"
#include "quantize/methods.h"

namespace {

constexpr MethodInfo kMethods[] = {
    {RDM_CUBE_PATTERN, "RDM_CUBE_PATTERN", "cube-pattern",
     "2x2 block pattern onto the 6x6x6 colour cube", 8, 256, 216, ReductCubePattern, nullptr},
    {RDM_CUBE_DIFFUSE, "RDM_CUBE_DIFFUSE", "cube-diffuse",
     "row error carry onto the 6x6x6 colour cube", 8, 256, 216, ReductCubeDiffuse, nullptr},
    {RDM_488_DIFFUSE, "RDM_488_DIFFUSE", "488-diffuse",
     "row error carry onto a 4x8x8 palette", 8, 256, 256, Reduct488Diffuse, nullptr},
    {RDM_ENGINE_256, "RDM_ENGINE_256", "standard-256",
     "nearest colour of the engine's standard 256 colours", 8, 256, 256, nullptr, ReductEngineByte},
    {RDM_PRESET_A, "RDM_PRESET_A", "preset-a",
     "nearest colour of preset palette A", 8, 256, 256, nullptr, ReductEngineByte},
    {RDM_PRESET_B, "RDM_PRESET_B", "preset-b",
     "nearest colour of preset palette B", 8, 256, 256, nullptr, ReductEngineByte},
    {RDM_PRESET_C, "RDM_PRESET_C", "preset-c",
     "nearest colour of preset palette C", 8, 256, 256, nullptr, ReductEngineByte},
    {RDM_ENGINE_16, "RDM_ENGINE_16", "standard-16",
     "nearest of the 16 standard colours, 8 bits a pixel", 8, 16, 16, nullptr, ReductEngineByte},
    {RDM_ENGINE_16_4BIT, "RDM_ENGINE_16_4BIT", "standard-16-4bit",
     "nearest of the 16 standard colours, 4 bits a pixel", 4, 16, 16, nullptr, ReductEngineNibble},
    {RDM_CALLER_PALETTE, "RDM_CALLER_PALETTE", "caller-256",
     "nearest colour of the caller's 256-colour palette", 8, 256, 256, nullptr, ReductEngineByte},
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
