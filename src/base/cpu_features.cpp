#include "base/cpu_features.h"

#include <algorithm>
#include <atomic>

namespace quelm {
namespace {

// A plain test at first use rather than ifunc clones ([[gnu::target_clones]]):
// an ifunc resolver runs while the program is relocated, before
// ThreadSanitizer's run-time is ready, and crashes its start-up. Every vector
// path in the tree is therefore a [[gnu::target]] function chosen by a branch
// on the level below.
VectorLevel Detect() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();  // may run before the library's own start-up code
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return VectorLevel::kAvx512;
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
#elif defined(__wasm_simd128__)
  return VectorLevel::kWasmSimd128;  // the module fails to load where it is missing
#endif
  return VectorLevel::kPortable;
}

// Whether `level` is one of this architecture's.
bool OnThisTarget(VectorLevel level) {
#if defined(__wasm__)
  return level == VectorLevel::kPortable || level == VectorLevel::kWasmSimd128;
#else
  return level != VectorLevel::kWasmSimd128;
#endif
}

VectorLevel Detected() {
  static const VectorLevel level = Detect();
  return level;
}

// Relaxed: the level only chooses between routes that give the same bytes.
std::atomic<VectorLevel>& Current() {
  static std::atomic<VectorLevel> level{Detected()};
  return level;
}

}  // namespace

VectorLevel CpuVectorLevel() { return Current().load(std::memory_order_relaxed); }

std::vector<VectorLevel> SupportedVectorLevels() {
  std::vector<VectorLevel> levels;
  for (const VectorLevel level :
       {VectorLevel::kPortable, VectorLevel::kWasmSimd128, VectorLevel::kAvx2, VectorLevel::kAvx512})
    if (level <= Detected() && OnThisTarget(level)) levels.push_back(level);
  return levels;
}

const char* VectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::kAvx2:
      return "AVX2";
    case VectorLevel::kAvx512:
      return "AVX-512";
    case VectorLevel::kWasmSimd128:
      return "WebAssembly SIMD";
    case VectorLevel::kPortable:
      break;
  }
  return "portable";
}

ScopedVectorLevel::ScopedVectorLevel(VectorLevel cap) : before_(CpuVectorLevel()) {
  Current().store(OnThisTarget(cap) ? std::min(cap, Detected()) : VectorLevel::kPortable, std::memory_order_relaxed);
}

ScopedVectorLevel::~ScopedVectorLevel() { Current().store(before_, std::memory_order_relaxed); }

}  // namespace quelm
