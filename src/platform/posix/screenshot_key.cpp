/*
 * Saves a picture under a name not yet in use, trying numbered names when the first is taken, and
 * returns its path or leaves the reason in error.
 */
#include "live_host/screenshot_key.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

// The screenshot key's files on a POSIX system (the rest of it is in live_host).
namespace tangleburr::hosts {

std::optional<std::string> saveNewPicture(const std::string& folder, const std::string& name,
                                          const std::string& bytes, std::string& error) {
  // A failure here is not reported by itself: if the folder is missing, fopen fails below and
  // gives the reason.
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  const std::size_t dot = name.rfind('.');
  // With no dot, substr(0, npos) is the whole name. A taken shot.png is followed by shot-2.png, up
  // to shot-100.png.
  const std::string stem = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string path =
        folder + "/" + (attempt == 1 ? name : stem + "-" + std::to_string(attempt) + extension);
    // "x": made anew, never over a file that is there.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) {
      if (errno == EEXIST) {
        continue;
      }
      error = path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int closed = std::fclose(file);
    // fclose writes out what is still buffered, so a full disk may show only there; the partial
    // picture is then removed.
    if (!written || closed != 0) {
      error = path + ": " + std::strerror(errno);
      std::remove(path.c_str());
      return std::nullopt;
    }
    return path;
  }
  error = folder + ": no free name for " + name;
  return std::nullopt;
}

}  // namespace tangleburr::hosts
