#pragma once
// A score board's key: an Ed25519 key pair (libsodium) that signs every verdict the board gives, so
// that anyone holding its public key can check a verdict offline (tangleburr --check-verdict).
// The key file holds the secret key in hexadecimal, on one line; it is made, readable by its
// owner only, the first time the board starts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tangleburr::records {

class BoardKey {
 public:
  // Reads the key in `path`, or makes a new one there when there is no such file. Throws
  // std::runtime_error naming the file when it cannot.
  static BoardKey openOrMake(const std::string& path);
  static BoardKey generate();

  // The signature of `text`, in hexadecimal (128 digits).
  std::string sign(std::string_view text) const;
  std::string publicKeyHex() const;
  // A secret of the board's own for `what` (32 bytes, hexadecimal): the daily seeds come from it,
  // so that nobody can tell a day's seed before the board says it.
  std::string derive(std::string_view what) const;

 private:
  std::array<unsigned char, 64> secret_{};
  std::array<unsigned char, 32> public_{};
};

// True when `signatureHex` is `publicKeyHex`'s signature of `text`.
bool signatureHolds(std::string_view text, std::string_view signatureHex,
                    std::string_view publicKeyHex);

// Whether two secrets (an admin token) are equal, in a time that does not tell where they differ.
bool sameSecret(std::string_view a, std::string_view b);

// A signed verdict is the verdict's JSON object with the signature of its text as one last field,
// `"signature":"..."`. These put it on and take it off again (nothing when it has none).
std::string withSignature(const std::string& verdict, const BoardKey& key);
struct SignedText {
  std::string text;       // the verdict as signed
  std::string signature;  // hexadecimal
};
std::optional<SignedText> splitSignature(std::string_view signedVerdict);

}  // namespace tangleburr::records
