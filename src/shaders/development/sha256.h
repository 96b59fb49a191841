#pragma once

#include <nettle/sha2.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel {

// SHA-256 of a sequence of fields. Each field is written with its length first, so that no two
// different sequences hash alike by shifting bytes from one field into the next.
class Sha256 {
public:
    Sha256() { sha256_init(&context_); }

    Sha256& field(std::string_view bytes) {
        number(bytes.size());
        sha256_update(&context_, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
        return *this;
    }
    Sha256& number(std::uint64_t value) {
        std::uint8_t little[8];
        for (int i = 0; i < 8; ++i) {
            little[i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        sha256_update(&context_, sizeof(little), little);
        return *this;
    }
    // The 32 bytes of the digest.
    std::string digest() {
        std::string bytes(SHA256_DIGEST_SIZE, '\0');
        sha256_digest(&context_, bytes.size(), reinterpret_cast<std::uint8_t*>(bytes.data()));
        return bytes;
    }

private:
    sha256_ctx context_;
};

// The 32-byte SHA-256 of `bytes`.
inline std::string sha256Of(std::string_view bytes) {
    std::string digest(SHA256_DIGEST_SIZE, '\0');
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    sha256_digest(&context, digest.size(), reinterpret_cast<std::uint8_t*>(digest.data()));
    return digest;
}

// Lower-case hexadecimal digits of `bytes`.
inline std::string hexOf(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += Digits[value >> 4];
        text += Digits[value & 15];
    }
    return text;
}

} // namespace vantorel
