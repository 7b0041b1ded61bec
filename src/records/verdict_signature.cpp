/*
 * Makes, stores and uses the key pair that signs verdicts. A BoardKey comes from openOrMake, which
 * loads the secret half from disk or creates it, and its sign method feeds withSignature, which
 * appends the result to a verdict's JSON. Checking runs the other way: splitSignature recovers the
 * signed text and the hexadecimal signature, and signatureHolds tests them against a public key.
 * Keys and signatures pass in and out as hexadecimal through hex and unhex.
 */
#include "records/verdict_signature.h"

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace tangleburr::records {
namespace {

// Starts with a comma because it continues an object that already has a field; writing and
// splitting both rely on this exact spelling.
constexpr std::string_view kSignatureField = ",\"signature\":\"";

// sodium_init returns 1 when the library is already started, so calling this repeatedly is
// harmless and only a negative result is a failure.
void startSodium() {
  if (sodium_init() < 0) {
    throw std::runtime_error("cannot start libsodium");
  }
}

std::string hex(const unsigned char* bytes, std::size_t count) {
  // sodium_bin2hex also writes a terminating NUL, so 32 bytes need 65 characters, of which the
  // last is dropped again.
  std::string text(count * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes, count);
  text.pop_back();
  return text;
}

// Accepts exactly two digits per byte, with no separators; on false, `bytes` may be partly
// written.
bool unhex(std::string_view text, unsigned char* bytes, std::size_t count) {
  std::size_t length = 0;
  return text.size() == count * 2 &&
         sodium_hex2bin(bytes, count, text.data(), text.size(), nullptr, &length, nullptr) == 0 &&
         length == count;
}

}  // namespace

BoardKey BoardKey::generate() {
  startSodium();
  BoardKey key;
  crypto_sign_keypair(key.public_.data(), key.secret_.data());
  return key;
}

BoardKey BoardKey::openOrMake(const std::string& path) {
  startSodium();
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    BoardKey key = generate();
    // Written beside the final path and then renamed, so that a failed write leaves no partial key
    // under `path`.
    const std::string temporary = path + ".new";
    {
      std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
      // Permissions are narrowed before the key is written into the still empty file.
      std::filesystem::permissions(
          temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
          error);
      file << hex(key.secret_.data(), key.secret_.size()) << "\n";
      // Flushed here so that a failed write shows in the stream's state before the rename.
      file.flush();
      if (!file || error) {
        throw std::runtime_error("cannot write the board's key to " + temporary);
      }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
      throw std::runtime_error("cannot write the board's key to " + path + ": " + error.message());
    }
    return key;
  }
  if (!std::filesystem::is_regular_file(path, error)) {
    throw std::runtime_error("the board's key " + path + " is not a regular file");
  }
  std::ifstream file(path, std::ios::binary);
  std::string line;
  std::getline(file, line);
  BoardKey key;
  if (!unhex(line, key.secret_.data(), key.secret_.size())) {
    throw std::runtime_error("the board's key " + path + " is not a key (128 hexadecimal digits)");
  }
  // The file holds only the secret key; libsodium's 64-byte form contains the public key, which is
  // taken from there.
  crypto_sign_ed25519_sk_to_pk(key.public_.data(), key.secret_.data());
  return key;
}

std::string BoardKey::sign(std::string_view text) const {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       secret_.data());
  return hex(signature.data(), signature.size());
}

std::string BoardKey::publicKeyHex() const { return hex(public_.data(), public_.size()); }

// The same key and `what` give the same result each time, so replacing the key file changes every
// derived value.
std::string BoardKey::derive(std::string_view what) const {
  std::array<unsigned char, 32> out{};
  // The secret key's seed (its first half) keys the hash: the public half tells nothing of it.
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(what.data()),
                     what.size(), secret_.data(), 32);
  return hex(out.data(), out.size());
}

// Malformed hexadecimal or a wrong length gives false, not an exception.
bool signatureHolds(std::string_view text, std::string_view signatureHex,
                    std::string_view publicKeyHex) {
  startSodium();
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
  return unhex(signatureHex, signature.data(), signature.size()) &&
         unhex(publicKeyHex, key.data(), key.size()) &&
         crypto_sign_verify_detached(signature.data(),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size(), key.data()) == 0;
}

bool sameSecret(std::string_view a, std::string_view b) {
  startSodium();
  // sodium_memcmp needs equal lengths, so a length mismatch returns early.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// `verdict` must end in its closing brace: {"best":5} becomes {"best":5,"signature":"..."}, and
// the signature covers the text with that brace.
std::string withSignature(const std::string& verdict, const BoardKey& key) {
  std::string out = verdict.substr(0, verdict.size() - 1);  // without its closing brace
  out += kSignatureField;
  out += key.sign(verdict);
  return out + "\"}";
}

std::optional<SignedText> splitSignature(std::string_view signedVerdict) {
  while (!signedVerdict.empty() && (signedVerdict.back() == '\n' || signedVerdict.back() == '\r' ||
                                    signedVerdict.back() == ' ')) {
    signedVerdict.remove_suffix(1);
  }
  // The last occurrence is taken, since the signature is appended as the final field.
  const std::size_t at = signedVerdict.rfind(kSignatureField);
  if (at == std::string_view::npos || !signedVerdict.ends_with("\"}")) {
    return std::nullopt;
  }
  const std::size_t from = at + kSignatureField.size();
  SignedText split;
  split.signature = std::string(signedVerdict.substr(from, signedVerdict.size() - 2 - from));
  // Puts back the brace that withSignature removed, because the text must match the signed bytes
  // exactly.
  split.text = std::string(signedVerdict.substr(0, at)) + "}";
  return split;
}

}  // namespace tangleburr::records
