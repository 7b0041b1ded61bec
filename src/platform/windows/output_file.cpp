/*
 * Writes outputs so that an old file stays whole until its new contents are complete, where the
 * folder allows it. open() picks the way: a stream for standard output, pipes and devices; a
 * temporary file beside the target; or bytes kept in memory and written over the old file. write()
 * gathers bytes in pending_. commitTogether() first prepares the open outputs, then places them
 * one by one, and undoes those already placed if a later one fails. An output that is dropped
 * without a commit loses its temporary file and leaves its target alone.
 */
#include "platform/windows/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/windows/text.h"
#include "records/output_error.h"
#include "records/shown_name.h"

namespace tangleburr::hosts::windows {
namespace {

using records::OutputError;

// Bytes handed to Windows at a time: a pipe's reader gets them in pieces, a file aside in large
// ones.
constexpr std::size_t kStreamPiece = 1 << 16;
constexpr std::size_t kAsidePiece = 1 << 20;
// Bounds the search for a free name, for the temporary file and for the backup alike, so that
// endless clashes end in an error.
constexpr int kNameAttempts = 100;
// The attributes of a replaced file that its new contents keep.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// For reasons that are not Windows error codes. It cleans nothing up, so call it while the output
// holds nothing.
[[noreturn]] void failBecause(const std::string& path, const std::string& why) {
  throw OutputError("cannot write " +
                    (path == "-" ? std::string("standard output") : records::shownName(path)) +
                    ": " + why);
}

// The first call returns the length with the closing null, the second the length without it, hence
// the resize. When the path cannot be resolved it comes back as it was given.
std::wstring fullPath(const std::wstring& path) {
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) {
    return path;
  }
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  full.resize(written);
  return full;
}

// The path of an open file with every link followed, in the usual drive-letter form.
std::optional<std::wstring> finalPath(HANDLE file) {
  const DWORD length = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
  if (length == 0) {
    return std::nullopt;
  }
  std::wstring path(length, L'\0');
  const DWORD written = GetFinalPathNameByHandleW(file, path.data(), length, FILE_NAME_NORMALIZED);
  // A result as long as the buffer or longer means that the path grew between the two calls.
  if (written == 0 || written >= length) {
    return std::nullopt;
  }
  path.resize(written);
  // The UNC prefix has to be tested first, as the shorter one matches it too: \\?\UNC\server\share
  // becomes \\server\share, and \\?\C:\a becomes C:\a.
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    return L"\\\\" + path.substr(8);
  }
  if (path.rfind(L"\\\\?\\", 0) == 0) {
    return path.substr(4);
  }
  return path;
}

std::size_t lastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

std::wstring folderOf(const std::wstring& path) {
  const auto separator = lastSeparator(path);
  if (separator == std::wstring::npos) {
    return L".";
  }
  // A drive's top folder keeps its separator: "C:\".
  return separator > 0 && path[separator - 1] == L':' ? path.substr(0, separator + 1)
                                                      : path.substr(0, separator);
}

std::wstring nameOf(const std::wstring& path) {
  const auto separator = lastSeparator(path);
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
  return !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')
             ? folder + name
             : folder + L"\\" + name;
}

// Eight letters that no other file beside it is likely to have; the file is made with
// CREATE_NEW, so a clash only costs another try.
std::wstring randomLetters() {
  // The counter keeps two calls at the same clock reading apart, and the process number does so
  // for two processes. The shifts and the multiplication then spread those small differences over
  // all the bits that the letters are drawn from.
  static std::atomic<unsigned long long> counter{0};
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  unsigned long long mixed = static_cast<unsigned long long>(now.QuadPart) ^
                             (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                             (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
  mixed ^= mixed >> 31;
  mixed *= 0xBF58476D1CE4E5B9ULL;
  mixed ^= mixed >> 27;
  std::wstring letters;
  for (int i = 0; i < 8; ++i) {
    letters += static_cast<wchar_t>(L'a' + mixed % 26);
    mixed /= 26;
  }
  return letters;
}

// A hidden-looking name beside `name`: ".NAME.XXXXXXXX" and SUFFIX, or a short one when that
// would be too long for Windows.
std::wstring asideName(const std::wstring& folder, const std::wstring& name, int attempt,
                       const wchar_t* suffix) {
  std::wstring candidate = joined(folder, L"." + name + L"." + randomLetters() + suffix);
  // Odd attempts use the short name whatever the length, so a clash or a long name is followed by
  // a different form.
  if (candidate.size() >= MAX_PATH || attempt % 2 == 1) {
    candidate = joined(folder, L".tangleburr." + randomLetters() + suffix);
  }
  return candidate;
}

// Loops because WriteFile may take fewer bytes than it is offered, and caps a piece at 1 GiB
// because its count is a DWORD. `error` is set only on failure; place() relies on that to tell a
// failed write from its other failing calls.
bool writeAll(HANDLE handle, std::string_view bytes, DWORD& error) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), piece, &written, nullptr)) {
      error = GetLastError();
      return false;
    }
    // Success with no bytes taken would otherwise loop for ever.
    if (written == 0) {
      error = ERROR_WRITE_FAULT;
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// Gives Run.dem and RUN.DEM the same text, as Windows file names normally ignore case.
std::string capitals(const std::wstring& name) {
  std::wstring upper = name;
  if (!upper.empty()) {
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  }
  return utf8(upper);
}

}  // namespace

// The volume's serial number and the file's index on it identify a disk file however its path is
// spelled, links included. Pipes and consoles have no such identity and give nothing.
std::optional<app::FileIdentity> handleIdentity(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
    return std::nullopt;
  }
  const std::uint64_t index =
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return app::FileIdentity{info.dwVolumeSerialNumber, index, ""};
}

std::optional<app::FileIdentity> existingIdentity(const std::string& path) {
  const auto name = wide(path);
  if (path.empty() || !name) {
    return std::nullopt;
  }
  // An access of 0 asks for no right to read or write the contents. The backup flag is what lets a
  // folder be opened, which outputIdentity needs for the parent of a new file.
  const HANDLE file =
      CreateFileW(name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  auto identity = handleIdentity(file);
  CloseHandle(file);
  return identity;
}

// A file that does not exist yet is identified by its folder and its name in capitals. For a
// missing out\Clip.gif that is the identity of out with the name CLIP.GIF, so out\clip.gif and
// .\out\CLIP.GIF give the same result.
std::optional<app::FileIdentity> outputIdentity(const std::string& path, bool allowStandardOutput) {
  if (path == "-" && allowStandardOutput) {
    return handleIdentity(GetStdHandle(STD_OUTPUT_HANDLE));
  }
  if (const auto identity = existingIdentity(path)) {
    return identity;
  }
  const auto name = wide(path);
  if (path.empty() || !name) {
    return std::nullopt;
  }
  if (GetFileAttributesW(name->c_str()) != INVALID_FILE_ATTRIBUTES) {
    return std::nullopt;  // there, but no disk file (NUL, the console)
  }
  const std::wstring full = fullPath(*name);
  auto folder = existingIdentity(utf8(folderOf(full)));
  if (!folder) {
    return std::nullopt;
  }
  folder->name = capitals(nameOf(full));
  return folder;
}

OutputFile::~OutputFile() { abandon(); }

// Always throws. `error` is a copy and the message is built first, so the clean-up can reset
// writeError_ and change the last Windows error without losing the cause.
void OutputFile::fail(const char* what, DWORD error) {
  const std::string message = cannot(what, path_, error);
  abandon();
  throw OutputError(message);
}

void OutputFile::open(const std::string& path, bool allowStandardOutput) {
  abandon();
  path_ = path;
  if (path.empty()) {
    throw OutputError("cannot write an empty file name");
  }
  if (path == "-" && allowStandardOutput) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) {
      fail("write", ERROR_INVALID_HANDLE);
    }
    handle_ = out;
    // Standard output belongs to the process, so closeAll() must not close it.
    ownsHandle_ = false;
    mode_ = Mode::stream;
    return;
  }
  const auto name = wide(path);
  if (!name) {
    fail("write", ERROR_NO_UNICODE_TRANSLATION);
  }
  const DWORD attributes = GetFileAttributesW(name->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    failBecause(path, std::strerror(EISDIR));
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    fail("write", ERROR_ACCESS_DENIED);  // read-only is a refusal, whoever the user is
  }
  // Opened as it is to learn what it is, and whether it may be written at all (a read-only
  // file, one that another program holds, is refused now rather than at the end).
  const HANDLE existing =
      CreateFileW(name->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    // A pipe or a device has no file to replace, so this handle is kept and written to directly.
    if (GetFileType(existing) != FILE_TYPE_DISK) {
      handle_ = existing;
      ownsHandle_ = true;
      mode_ = Mode::stream;
      return;
    }
    // For a symbolic link the target is the file it leads to, so the replacement changes that file
    // and the link stays a link.
    const auto linked =
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? finalPath(existing) : std::nullopt;
    target_ = linked ? *linked : fullPath(*name);
    // This handle does not share deletion, and held open it would block the later replacement.
    CloseHandle(existing);
    replacesExisting_ = true;
    attributes_ = GetFileAttributesW(target_.c_str());
  } else {
    const DWORD error = GetLastError();
    // Only a missing file may be created. A missing folder or a file in use by another program is
    // refused here, before the run has produced its output.
    if (error != ERROR_FILE_NOT_FOUND) {
      fail("write", error);
    }
    target_ = fullPath(*name);
    replacesExisting_ = false;
  }
  const std::wstring folder = folderOf(target_);
  const std::wstring base = nameOf(target_);
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kNameAttempts && error == ERROR_FILE_EXISTS; ++attempt) {
    // The temporary file lies in the target's own folder, hence normally on the same volume, where
    // taking the target's name is a rename and not a copy. Only a name clash leads to another
    // attempt.
    temporary_ = asideName(folder, base, attempt, L"");
    handle_ = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    error = handle_ == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  if (handle_ != INVALID_HANDLE_VALUE) {
    ownsHandle_ = true;
    mode_ = Mode::replace;
    return;
  }
  // No file was made under this name, so closeAll() must not delete whatever may carry it.
  temporary_.clear();
  if (replacesExisting_ && error == ERROR_ACCESS_DENIED) {
    // A folder that takes no new file, around a file that may be written: the bytes are kept
    // and written over the old file at the end.
    mode_ = Mode::inPlace;
    return;
  }
  fail("write", error);
}

void OutputFile::flushStream() {
  DWORD error = 0;
  if (!pending_.empty() && !writeAll(handle_, pending_, error)) {
    fail("write", error);
  }
  pending_.clear();
}

// A failure is noted, not thrown, so write() goes on quietly and prepare() reports it. The first
// error is kept, and later bytes are discarded so that memory does not fill up.
void OutputFile::flushAside() {
  DWORD error = 0;
  if (!pending_.empty() && writeError_ == 0 && !writeAll(handle_, pending_, error)) {
    writeError_ = error;
  }
  pending_.clear();
}

// Does nothing on a closed output. In in-place mode the bytes stay in pending_ until place().
void OutputFile::write(std::string_view bytes) {
  if (mode_ == Mode::closed) {
    return;
  }
  pending_.append(bytes);
  switch (mode_) {
    case Mode::stream:
      // Without lineByLine_, two writes of 40,000 bytes go out as one piece of 80,000, once the
      // sum passes 65,536.
      if (lineByLine_ || pending_.size() >= kStreamPiece) {
        flushStream();
      }
      break;
    case Mode::replace:
      if (pending_.size() >= kAsidePiece) {
        flushAside();
      }
      break;
    default:
      break;
  }
}

// Does the work that can fail while the target files are still untouched. What a stream sends here
// cannot be taken back.
void OutputFile::prepare() {
  switch (mode_) {
    case Mode::stream:
      flushStream();
      break;
    case Mode::replace:
      flushAside();
      if (writeError_ != 0) {
        fail("write", writeError_);
      }
      // The bytes must reach the disk before the rename, or a power cut could leave the target's
      // name on an incomplete file.
      if (!FlushFileBuffers(handle_)) {
        fail("write", GetLastError());
      }
      // The temporary file was opened without sharing, so it has to be closed before it can be
      // moved. temporary_ stays set, so that abandon() still deletes it.
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
      ownsHandle_ = false;
      break;
    default:
      break;
  }
}

void OutputFile::place() {
  if (mode_ == Mode::replace && replacesExisting_) {
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < kNameAttempts && error == ERROR_FILE_EXISTS; ++attempt) {
      backup_ = asideName(folderOf(target_), nameOf(target_), attempt, L".old");
      if (GetFileAttributesW(backup_.c_str()) != INVALID_FILE_ATTRIBUTES) {
        // `error` still says that the file exists, so the loop goes on to another name.
        continue;
      }
      // Gives the new file the target's name and keeps the old one under the backup's name for
      // undo(). Failing to carry over attributes or access rights does not fail the replacement.
      error = ReplaceFileW(target_.c_str(), temporary_.c_str(), backup_.c_str(),
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                  ? ERROR_SUCCESS
                  : GetLastError();
    }
    if (error != ERROR_SUCCESS) {
      if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file went to the backup's name and the new one did not follow: back it goes.
        MoveFileExW(backup_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH);
      }
      backup_.clear();
      fail("write", error);
    }
    temporary_.clear();
    placed_ = Placed::replaced;
    // ReplaceFileW keeps them on Windows; not every file system under it does.
    if (attributes_ != INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(target_.c_str()) != attributes_) {
      SetFileAttributesW(target_.c_str(), attributes_ & kKeptAttributes);
    }
  } else if (mode_ == Mode::replace) {
    // No MOVEFILE_REPLACE_EXISTING: a file that appeared meanwhile is not written over.
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
      fail("write", GetLastError());
    }
    temporary_.clear();
    placed_ = Placed::created;
  } else if (mode_ == Mode::inPlace) {
    const HANDLE file = CreateFileW(target_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      fail("write", GetLastError());
    }
    // Room for the new bytes is reserved before the old ones are touched.
    LARGE_INTEGER size{};
    DWORD error = 0;
    bool written = GetFileSizeEx(file, &size);
    // Replacing 1,000 bytes with 5,000 first extends the file to 5,000, so a full disk shows while
    // the old bytes are intact. With 300 new bytes nothing is extended, and the SetEndOfFile after
    // the write cuts the file to 300.
    if (written && static_cast<std::size_t>(size.QuadPart) < pending_.size()) {
      LARGE_INTEGER end{};
      end.QuadPart = static_cast<LONGLONG>(pending_.size());
      written = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    }
    const LARGE_INTEGER start{};
    written = written && SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
              writeAll(file, pending_, error) && SetEndOfFile(file) && FlushFileBuffers(file);
    // Read before CloseHandle, which may change the last error.
    if (!written && error == 0) {
      error = GetLastError();
    }
    CloseHandle(file);
    if (!written) {
      fail("write", error);
    }
    placed_ = Placed::overwritten;
  }
}

// Puts the old file back, or removes a new one. A stream or a file written in place has no earlier
// copy, and is left as it is.
void OutputFile::undo() {
  if (placed_ == Placed::replaced) {
    MoveFileExW(backup_.c_str(), target_.c_str(),
                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    backup_.clear();
  } else if (placed_ == Placed::created) {
    DeleteFileW(target_.c_str());
  }
  placed_ = Placed::no;
}

// Gives up the way back by deleting the backup, so it may run only once all outputs are in place.
void OutputFile::settle() {
  if (placed_ == Placed::replaced) {
    DeleteFileW(backup_.c_str());
    backup_.clear();
  }
  placed_ = Placed::no;
}

void OutputFile::closeAll() {
  if (handle_ != INVALID_HANDLE_VALUE && ownsHandle_) {
    CloseHandle(handle_);
  }
  handle_ = INVALID_HANDLE_VALUE;
  ownsHandle_ = false;
  // Comes after the handle is closed, as an open file that does not share deletion cannot be
  // deleted.
  if (!temporary_.empty()) {
    DeleteFileW(temporary_.c_str());
    temporary_.clear();
  }
  pending_.clear();
  writeError_ = 0;
}

// Does not undo a placed file but forgets that it was placed, so undo() or settle() must come
// first. Calling it again is harmless.
void OutputFile::abandon() {
  closeAll();
  mode_ = Mode::closed;
  placed_ = Placed::no;
}

void OutputFile::commitTogether(const std::vector<OutputFile*>& outputs) {
  std::vector<OutputFile*> open;
  for (OutputFile* output : outputs) {
    if (output != nullptr && output->isOpen()) {
      open.push_back(output);
    }
  }
  try {
    for (OutputFile* output : open) {
      output->prepare();
    }
  } catch (...) {
    // No target has been replaced yet, so dropping the temporary files is enough.
    for (OutputFile* output : open) {
      output->abandon();
    }
    throw;
  }
  for (std::size_t i = 0; i < open.size(); ++i) {
    try {
      open[i]->place();
    } catch (...) {
      // If the third of three outputs fails, i is 2 and the first two are undone. The failing one
      // has already cleaned up after itself in fail().
      for (std::size_t j = 0; j < i; ++j) {
        open[j]->undo();
      }
      for (OutputFile* output : open) {
        output->abandon();
      }
      throw;
    }
  }
  for (OutputFile* output : open) {
    output->settle();
    output->abandon();
  }
}

}  // namespace tangleburr::hosts::windows
