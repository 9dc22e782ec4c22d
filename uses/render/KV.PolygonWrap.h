// FNV-1a 32-bit hashing, with which layout inputs are fingerprinted across the program.
#pragma once

#include <cstdint>

#include "System.Variants.h"

// The offset basis 2166136261 (0x811C9DC5).
constexpr uint32_t FNVHashInit() noexcept { return 2166136261u; }
// For each of Count bytes in order: Hash := (Hash xor byte) × 16777619, modulo 2^32;
// nothing happens when Count is 0 or negative.
void FNVHashUpdate(const void* Data, int32_t Count, uint32_t& Hash) noexcept;
// The value's text (empty for Null): an empty text hashes the bytes FF FF 1F 00, any
// other its UTF-16 code units as little-endian byte pairs.
void FNVHashUpdateVariant(const Variant& Value, uint32_t& Hash);
