#pragma once
// The kernels: the few inner loops that take a faster way to the very same numbers and pixels,
// gathered in one table of which the program uses one, chosen once from the processor (or named
// in TANGLEBURR_KERNELS, for debugging). The game and the services call them through the
// services (plotInRandomColours, anyPointAt, drawLines, printText...), never a table's function
// by name.
//
// The `portable` table is the reference: one point, one pixel and one character at a time, the
// way the game's steps read. Every other table must give the same traces and screens, and
// tests/core/fast_paths_test.cpp holds them to it, whole games at a time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Where the x86-64 kernels are compiled in (each with its own target attribute; whether the
// processor runs them is asked at run time).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TANGLEBURR_X86_KERNELS 1
#else
#define TANGLEBURR_X86_KERNELS 0
#endif

namespace tangleburr::services {

struct Services;
struct LinePlan;

// Which CRC-32 the trace takes of the screen (records/crc32.cpp holds them, beside the libraries
// they need): the same value each way.
enum class Crc {
  portable,    // table-driven, eight bytes at a time, no library
  zlib,        // zlib's (the portable one where the build has no zlib)
  libdeflate,  // libdeflate's (zlib's where the build has no libdeflate)
  folded,      // folded 256 bytes at a time by 256-bit carry-less multiplies (VPCLMULQDQ)
};

struct Kernels {
  std::string_view name;
  // What the processor must run besides the build's baseline instruction set.
  bool needsAvx2;
  bool needsVpclmulqdq;

  // The services of the same names (display.h, services.h), argument for argument.
  void (*plotInRandomColours)(Services& services, const float* xs, const float* ys,
                              std::size_t count, float leftOut, int shades, int firstColour);
  bool (*anyPointAt)(const float* xs, const float* ys, std::size_t last, float x, float y);
  void (*drawLine)(Services& services, int x1, int y1, int x2, int y2, int colour,
                   std::uint16_t lineStyle);
  void (*drawLines)(Services& services, const LinePlan& plan);
  void (*printText)(Services& services, std::string_view text, bool lineEnd);
  void (*printNumber)(Services& services, float value, bool lineEnd);
  void (*plotPixelBlock)(Services& services, float left, float top, const std::uint8_t* colours,
                         std::size_t width, std::size_t height);
  void (*plotColourBlock)(Services& services, float left, float top, const float* colours,
                          std::size_t width, std::size_t height, std::size_t stride);
  Crc crc;
};

// Every table, the most wanted first:
//   vpclmulqdq  the avx2 table with the CRC folded by 256-bit carry-less multiplies
//   avx2        the snake's colours eight points at a time and the collision test sixteen
//               points at a time (AVX2); otherwise as baseline
//   baseline    what needs no particular processor: the snake's colours one point at a time with
//               the generator's state in a register, the frame's lines by rows, the sprites and
//               the text by whole rows of pixels, a score's digits without strings; libdeflate's
//               CRC (zlib's without it, the portable one without either)
//   portable    one point, one pixel, one character at a time; the table-driven CRC
std::span<const Kernels> kernelTables();
const Kernels* kernelsNamed(std::string_view name);

// Whether this processor runs the table's instructions. The one place that asks the processor.
bool processorRuns(const Kernels& table);

// The table chosen at the first call: the one TANGLEBURR_KERNELS names (TABLE or TABLE,CRC, the
// CRC one of portable, zlib, libdeflate, folded) if this processor runs it, else the first of
// kernelTables() that it runs. A name that is unknown or cannot run is reported on the standard
// error, once, and the choice made as without it.
const Kernels& chosenKernels();

namespace detail {
extern std::atomic<const Kernels*> kernelsInUse;
}

// The table in use: chosenKernels() unless a KernelsInUse says otherwise.
inline const Kernels& kernels() {
  const Kernels* table = detail::kernelsInUse.load(std::memory_order_relaxed);
  if (table == nullptr) [[unlikely]] {
    table = &chosenKernels();
    detail::kernelsInUse.store(table, std::memory_order_relaxed);
  }
  return *table;
}

// Puts `table` in use until the end of its scope, then the one before: for tests and tools. The
// table must outlive it; the processor must run it.
class KernelsInUse {
 public:
  explicit KernelsInUse(const Kernels& table) : before_(&kernels()) {
    detail::kernelsInUse.store(&table, std::memory_order_relaxed);
  }
  ~KernelsInUse() { detail::kernelsInUse.store(before_, std::memory_order_relaxed); }
  KernelsInUse(const KernelsInUse&) = delete;
  KernelsInUse& operator=(const KernelsInUse&) = delete;

 private:
  const Kernels* before_;
};

}  // namespace tangleburr::services
