#pragma once

#include <span>
#include <string_view>

#include "crypto/feisteltables.h"

// The cipher of key block files: Blowfish, except that a mask is ANDed into the first word of each
// box before the key is mixed in. With all bits set, it is the published cipher.
namespace ZazeDovo::Engine::Crypto {

using BlowfishContext = FeistelTables;
using BlowfishBlock = std::span<char, 8>;

// Raises VORN_E_INVALID_ARGUMENT for an empty key.
BlowfishContext BlowfishSetKey(std::string_view key, DWORD mask);

void BlowfishEncryptBlock(const BlowfishContext& context, BlowfishBlock block);
void BlowfishDecryptBlock(const BlowfishContext& context, BlowfishBlock block);

}  // namespace ZazeDovo::Engine::Crypto
