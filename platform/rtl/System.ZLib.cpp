/*
 * Converts between plain bytes and zlib streams held whole in memory. Compression allocates zlib's
 * worst-case size and trims it afterwards; decompression grows its buffer in a loop until the
 * stream ends, the input runs out or the output limit is passed. Errors that zlib reports leave as
 * exceptions with its text converted to UTF-16.
 */
#include "System.ZLib.h"

#include <zlib.h>

#include <algorithm>

namespace {

String ZMessage(int Code, const z_stream& Z) {
  const char* m = Z.msg ? Z.msg : zError(Code);
  return UTF8ToUTF16(m ? m : "zlib error");
}

}  // namespace

RawByteString ZCompressStr(std::string_view In, int Level) {
  // bound goes in as the capacity and comes back from compress2 as the real length, hence the
  // resize below.
  uLongf bound = compressBound(static_cast<uLong>(In.size()));
  RawByteString out(bound, '\0');
  int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(In.data()),
                     static_cast<uLong>(In.size()), Level);
  if (rc != Z_OK) throw EZCompressionError(UTF8ToUTF16(zError(rc)));
  out.resize(bound);
  return out;
}

RawByteString ZDecompressStr(std::string_view In, size_t SizeHint, size_t MaxHint, size_t MaxOutput) {
  z_stream z{};
  int rc = inflateInit(&z);
  if (rc != Z_OK) throw EZDecompressionError(ZMessage(rc, z));
  RawByteString out;
  // One byte of room past the limit tells a stream of exactly MaxOutput bytes
  // from a longer one.
  const size_t room = MaxOutput < SIZE_MAX ? MaxOutput + 1 : MaxOutput;
  // With no hint this starts at 64 bytes; with MaxOutput 10 it starts at 11.
  out.resize(std::min(std::max<size_t>(std::min(SizeHint, MaxHint), 64), room));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
  z.avail_in = static_cast<uInt>(In.size());
  size_t done = 0;
  for (;;) {
    if (done > MaxOutput) {
      inflateEnd(&z);
      throw EZDecompressionError(u"decompressed data exceeds the limit");
    }
    // The doubling gains space even near the limit, since a buffer filled up to MaxOutput + 1 has
    // already raised above.
    if (done == out.size()) out.resize(std::min(out.size() * 2, room));
    z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    // avail_out is a 32-bit count, so one call is offered at most 1 GiB.
    z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - done, 1u << 30));
    size_t before = z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    done += before - z.avail_out;
    if (rc == Z_STREAM_END && done <= MaxOutput) break;
    if (rc == Z_STREAM_END) continue;  // raised at the top of the loop
    if (rc == Z_BUF_ERROR && z.avail_in == 0) {
      // Input ended before the stream did.
      inflateEnd(&z);
      throw EZDecompressionError(u"unexpected end of compressed data");
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      String msg = ZMessage(rc, z);
      inflateEnd(&z);
      throw EZDecompressionError(msg);
    }
  }
  inflateEnd(&z);
  out.resize(done);
  return out;
}
