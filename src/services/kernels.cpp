/*
 * Gathers the fast and reference forms of the inner loops into constant tables, ordered by
 * preference, and picks the one the program runs with. The first call to chosenKernels reads the
 * environment variable, checks the named table against the processor's probed features, and
 * otherwise takes the first table in order that can run. That choice is kept for the life of the
 * process. The two point searches stand here as well and must agree on each input, since either
 * may be in use.
 */
#include "services/kernels.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "services/kernel_forms.h"

#if TANGLEBURR_X86_KERNELS
#include <immintrin.h>
#endif

namespace tangleburr::services {

// Null means no choice has been made yet: kernels() fills it at first use, and KernelsInUse swaps
// it for a scope. Constant initialisation lets static initialisers elsewhere read it.
std::atomic<const Kernels*> detail::kernelsInUse{nullptr};

bool portable::anyPointAt(const float* xs, const float* ys, std::size_t last, float x, float y) {
  int hits = 0;  // gathered without a branch, so that the loop vectorises
  // Counts from 1 to `last` inclusive, so element 0 is not compared and `last` 0 gives false.
  for (std::size_t i = 1; i <= last; ++i) {
    hits |= static_cast<int>(xs[i] == x) & static_cast<int>(ys[i] == y);
  }
  return hits != 0;
}

#if TANGLEBURR_X86_KERNELS
// Compared as floats (==), 16 points a step.
__attribute__((target("avx2"))) bool avx2::anyPointAt(const float* xs, const float* ys,
                                                      std::size_t last, float x, float y) {
  const __m256 pointX = _mm256_set1_ps(x);
  const __m256 pointY = _mm256_set1_ps(y);
  __m256 hits = _mm256_setzero_ps();
  std::size_t i = 1;
  // Tested as i + 16 <= last + 1 because last - 15 would wrap for short arrays. With last = 30
  // this loop takes 1 to 16, the next 17 to 24, and the scalar one 25 to 30, so nothing past
  // `last` is read.
  for (; i + 16 <= last + 1; i += 16) {
    // The ordered comparison agrees with the scalar ==: a NaN matches nothing, and -0 equals 0.
    const __m256 first = _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(xs + i), pointX, _CMP_EQ_OQ),
                                       _mm256_cmp_ps(_mm256_loadu_ps(ys + i), pointY, _CMP_EQ_OQ));
    const __m256 second =
        _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(xs + i + 8), pointX, _CMP_EQ_OQ),
                      _mm256_cmp_ps(_mm256_loadu_ps(ys + i + 8), pointY, _CMP_EQ_OQ));
    hits = _mm256_or_ps(hits, _mm256_or_ps(first, second));
  }
  for (; i + 8 <= last + 1; i += 8) {
    hits = _mm256_or_ps(hits,
                        _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(xs + i), pointX, _CMP_EQ_OQ),
                                      _mm256_cmp_ps(_mm256_loadu_ps(ys + i), pointY, _CMP_EQ_OQ)));
  }
  bool any = _mm256_movemask_ps(hits) != 0;
  for (; i <= last; ++i) {
    any = any || (xs[i] == x && ys[i] == y);
  }
  return any;
}
#endif

namespace {

// Filled by position, so the entries must follow the order of the fields in Kernels; the two flags
// swapped would still compile.
constexpr Kernels kPortable{"portable",
                            false,
                            false,
                            portable::plotInRandomColours,
                            portable::anyPointAt,
                            portable::drawLine,
                            portable::drawLines,
                            portable::printText,
                            portable::printNumber,
                            portable::plotPixelBlock,
                            portable::plotColourBlock,
                            Crc::portable};

constexpr Kernels kBaseline{"baseline",
                            false,
                            false,
                            baseline::plotInRandomColours,
                            portable::anyPointAt,
                            baseline::drawLine,
                            baseline::drawLines,
                            baseline::printText,
                            baseline::printNumber,
                            baseline::plotPixelBlock,
                            baseline::plotColourBlock,
                            Crc::libdeflate};

#if TANGLEBURR_X86_KERNELS
// Works on a copy: entries not replaced here stay those of the table passed in. The flag must go
// with the functions, or processorRuns would let them through on a processor without AVX2.
constexpr Kernels withAvx2(Kernels table, std::string_view name) {
  table.name = name;
  table.needsAvx2 = true;
  table.plotInRandomColours = avx2::plotInRandomColours;
  table.anyPointAt = avx2::anyPointAt;
  return table;
}

constexpr Kernels kAvx2 = withAvx2(kBaseline, "avx2");

constexpr Kernels withFoldedCrc(Kernels table, std::string_view name) {
  table.name = name;
  table.needsVpclmulqdq = true;
  table.crc = Crc::folded;
  return table;
}

// The order is the preference firstThatRuns follows, so more demanding tables come first.
constexpr std::array kTables{withFoldedCrc(kAvx2, "vpclmulqdq"), kAvx2, kBaseline, kPortable};
#else
constexpr std::array kTables{kBaseline, kPortable};
#endif

// Both stay false where the x86 kernels are not compiled in, which rules out whatever needs them.
struct Processor {
  bool avx2 = false;
  bool vpclmulqdq = false;  // with PCLMULQDQ, the 128-bit carry-less multiply, as well
};

const Processor& processor() {
  static const Processor probed = [] {
    Processor found;
#if TANGLEBURR_X86_KERNELS
    __builtin_cpu_init();
    found.avx2 = __builtin_cpu_supports("avx2") != 0;
    found.vpclmulqdq =
        __builtin_cpu_supports("vpclmulqdq") != 0 && __builtin_cpu_supports("pclmul") != 0;
#endif
    return found;
  }();
  return probed;
}

std::optional<Crc> crcNamed(std::string_view name) {
  for (const auto& [crc, crcName] :
       {std::pair{Crc::portable, "portable"}, std::pair{Crc::zlib, "zlib"},
        std::pair{Crc::libdeflate, "libdeflate"}, std::pair{Crc::folded, "folded"}}) {
    if (name == crcName) {
      return crc;
    }
  }
  return std::nullopt;
}

const Kernels& firstThatRuns() {
  for (const Kernels& table : kTables) {
    if (processorRuns(table)) {
      return table;
    }
  }
  // Not reached while kBaseline, which needs nothing special, is in kTables; for the same reason
  // kPortable is used only when asked for by name.
  return kPortable;
}

// The table TANGLEBURR_KERNELS names, with the CRC it may name after a comma; or the reason
// there is none.
const Kernels* namedInEnvironment(std::string_view value, Kernels& withOtherCrc,
                                  std::string& problem) {
  const std::size_t comma = value.find(',');
  // Without a comma, `comma` is npos and substr yields the whole value.
  const Kernels* table = kernelsNamed(value.substr(0, comma));
  if (table == nullptr) {
    problem = "no such table (";
    for (const Kernels& known : kTables) {
      // Comparing addresses finds the last entry, which works because the loop goes by reference.
      problem += std::string(known.name) + (&known == &kTables.back() ? ")" : ", ");
    }
    return nullptr;
  }
  if (comma != std::string_view::npos) {
    const std::optional<Crc> crc = crcNamed(value.substr(comma + 1));
    if (!crc) {
      // This list repeats the names in crcNamed and must change with them.
      problem = "no such CRC (portable, zlib, libdeflate, folded)";
      return nullptr;
    }
    withOtherCrc = *table;
    withOtherCrc.crc = *crc;
    // Set afresh rather than added to: "vpclmulqdq,zlib" then needs just AVX2, while
    // "portable,folded" gains the need. The check below therefore comes after the CRC is replaced.
    withOtherCrc.needsVpclmulqdq = *crc == Crc::folded;
    table = &withOtherCrc;
  }
  if (!processorRuns(*table)) {
    problem = "this processor cannot run it";
    return nullptr;
  }
  return table;
}

}  // namespace

std::span<const Kernels> kernelTables() { return kTables; }

const Kernels* kernelsNamed(std::string_view name) {
  for (const Kernels& table : kTables) {
    if (table.name == name) {
      return &table;
    }
  }
  return nullptr;
}

bool processorRuns(const Kernels& table) {
  // Folding uses 256-bit registers, so it asks for AVX2 even when the table's own flag is clear,
  // as with "portable,folded".
  return (!table.needsAvx2 || processor().avx2) &&
         (!table.needsVpclmulqdq || (processor().avx2 && processor().vpclmulqdq));
}

const Kernels& chosenKernels() {
  // Static because the chosen reference may point to it long after this call returns.
  static Kernels withOtherCrc{};
  // Initialised once, even with several threads calling, so the message below appears at most
  // once.
  static const Kernels& chosen = []() -> const Kernels& {
    const char* const value = std::getenv("TANGLEBURR_KERNELS");
    if (value == nullptr || *value == '\0') {
      return firstThatRuns();
    }
    std::string problem;
    if (const Kernels* table = namedInEnvironment(value, withOtherCrc, problem)) {
      return *table;
    }
    const Kernels& instead = firstThatRuns();
    // The name is a string_view, which need not end in a null byte, hence the explicit length.
    std::fprintf(stderr, "tangleburr: TANGLEBURR_KERNELS=%s: %s; using %.*s\n", value,
                 problem.c_str(), static_cast<int>(instead.name.size()), instead.name.data());
    return instead;
  }();
  return chosen;
}

}  // namespace tangleburr::services
