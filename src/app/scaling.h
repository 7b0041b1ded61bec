#pragma once
// How the 320x200 picture is scaled to a window or a page (picture/picture.h places it), as the
// command line and the remembered settings name it:
//   fit      the largest 4:3 picture, as the PC's monitor showed it (the default);
//   integer  whole steps only: each pixel the same whole number of window pixels across and
//            down (5 across and 6 down is exact 4:3 where the window has room for 1600x1200);
//   square   square pixels: the picture at 8:5.

#include <optional>
#include <string_view>

namespace tangleburr::hosts {

enum class Scaling { fit, integer, square };

inline std::string_view scalingName(Scaling scaling) {
  switch (scaling) {
    case Scaling::integer:
      return "integer";
    case Scaling::square:
      return "square";
    case Scaling::fit:
      break;
  }
  return "fit";
}

inline std::optional<Scaling> scalingNamed(std::string_view name) {
  for (const Scaling scaling : {Scaling::fit, Scaling::integer, Scaling::square}) {
    if (name == scalingName(scaling)) {
      return scaling;
    }
  }
  return std::nullopt;
}

}  // namespace tangleburr::hosts
