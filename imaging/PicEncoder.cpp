/*
 * Encodes a bitmap into a named file through a file sink whose capacity is sized from the bitmap's
 * memory use, and raises an error when the file cannot be opened.
 */
#include "imaging/PicEncoder.h"

#include "imaging/FileSink.h"
#include "imaging/ImageTrace.h"

#include <cerrno>

void CPicEncoder::EncodeFile(const char* name, CBmp* bmp)
{
  const char* n = name ? name : "";
  CFileSink sink;  // discards its temporary file unless Close() succeeds
  Trace(1, ImgFormat("--- Encoding file %s. ---\n", n));
  // Cleared first so the ENXIO test below sees only what this open left in errno.
  errno = 0;
  const int err = sink.OpenFile(n, CalcSinkCapacity(bmp->GetMemUsed()));
  // A FIFO, a device or a directory in the file's place is named as such.
  if (err != 0)
    RaiseError(err, ImgFormat(errno == ENXIO ? "Opening %s failed: not a regular file"
                                             : "Opening %s failed",
                              n));
  EncodeSink(bmp, &sink);
  sink.Close();
}

void CPicEncoder::EncodeSink(CBmp* bmp, CDataSink* sink)
{
  Encode(bmp, sink);
}

uint64_t CPicEncoder::CalcSinkCapacity(int64_t memUsed)
{
  if (memUsed < 0) memUsed = 0;
  // Small images get a fixed 4096-byte margin, e.g. 10000 gives 14096; a negative size gives 4096.
  if (memUsed < 20000) return static_cast<uint64_t>(memUsed) + 4096;
  // Larger ones get 20% extra, e.g. 50000 gives 60000.
  return static_cast<uint64_t>(static_cast<double>(memUsed) * 1.2);
}

void CPicEncoder::RaiseError(int code, const std::string& text)
{
  ImageRaiseError(code, text);
}

void CPicEncoder::Trace(int level, const std::string& text)
{
  ImageTrace(level, text);
}
