// zlib streams (RFC 1950) for the run-time library, on Debian's zlib.
#pragma once

#include "System.h"

LMR_DECLARE_EXCEPTION(EZLibError, Exception);
LMR_DECLARE_EXCEPTION(EZCompressionError, EZLibError);
LMR_DECLARE_EXCEPTION(EZDecompressionError, EZLibError);

// Compresses In into one zlib stream at the given level (0..9, -1 = default).
RawByteString ZCompressStr(std::string_view In, int Level = -1);

// Inflates one zlib stream. SizeHint is a first guess of the output size; it is
// only a hint (it may come from an untrusted file), so it is capped at MaxHint
// bytes for the first allocation and the output grows as it inflates.
// Raises EZDecompressionError with zlib's message on damaged or truncated data,
// and with "decompressed data exceeds the limit" as soon as the stream would
// inflate to more than MaxOutput bytes: a small stream can claim gigabytes.
RawByteString ZDecompressStr(std::string_view In, size_t SizeHint = 0, size_t MaxHint = 64u << 20,
                             size_t MaxOutput = size_t(256) << 20);
