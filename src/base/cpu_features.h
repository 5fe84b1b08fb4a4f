// Which vector instructions the processor runs, detected once for every layer.
// Routines with a vector path ask here on each call (a relaxed load), so that
// a test can send them down each route the processor allows in turn.
#pragma once

#include <vector>

namespace quelm {

// Ordered: on x86-64 each level includes the ones before it. kAvx512 means
// AVX-512 F and BW (byte and word lanes), with AVX2. kWasmSimd128 is the
// WebAssembly build's level (128-bit SIMD, which every current browser runs)
// and exists only there, as the x86 levels exist only on x86-64.
enum class VectorLevel { kPortable, kWasmSimd128, kAvx2, kAvx512 };

// The highest level the processor runs, lowered by a ScopedVectorLevel while
// one is alive. Always kPortable off x86-64 and WebAssembly.
VectorLevel CpuVectorLevel();
inline bool CpuHasAvx2() { return CpuVectorLevel() >= VectorLevel::kAvx2; }
inline bool CpuHasAvx512() { return CpuVectorLevel() >= VectorLevel::kAvx512; }
inline bool CpuHasWasmSimd128() { return CpuVectorLevel() == VectorLevel::kWasmSimd128; }

// Every level the processor runs, kPortable first: the routes a test runs.
std::vector<VectorLevel> SupportedVectorLevels();
const char* VectorLevelName(VectorLevel level);

// Caps the level at `cap` (never above what the processor has; a level of
// another architecture means kPortable) for its lifetime; the level before it comes back at its end. For tests: one at
// a time, not while another thread is inside a vector routine.
class ScopedVectorLevel {
 public:
  explicit ScopedVectorLevel(VectorLevel cap);
  ~ScopedVectorLevel();
  ScopedVectorLevel(const ScopedVectorLevel&) = delete;
  ScopedVectorLevel& operator=(const ScopedVectorLevel&) = delete;

 private:
  VectorLevel before_;
};

}  // namespace quelm
