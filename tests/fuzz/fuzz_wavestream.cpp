// Wave stream reader: arbitrary bytes written into a FIFO in pieces (their sizes taken from the
// first byte), the header read from what has arrived after each piece, then the samples read as
// they come, as headerless PCM when the stream does not start with "RIFF". Nothing may crash or
// wait, each read stays within what it was asked for, and the stream ends once the writer has
// closed it and everything that arrived is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "engine/C_WaveIO.h"
#include "tests/fuzz/FuzzUtil.h"

namespace {

// Writes what the FIFO takes now; the rest waits for the reader.
size_t WriteSome(int fd, const uint8_t* data, size_t size)
{
  const ssize_t n = ::write(fd, data, size);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

// Reads samples as far as they have arrived; false once the stream has ended.
bool ReadArrived(C_WaveIO& w, std::vector<double>& samples, int channel)
{
  for (;;) {
    const int n = w.ReadSampleBlocks(channel, 512, samples.data());
    if (n < 0) return false;
    VT_FUZZ_CHECK(n <= 512);
    for (size_t k = 512; k < samples.size(); ++k) VT_FUZZ_CHECK(samples[k] == -7.0);
    if (n == 0) return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const size_t piece = 1 + mode % 97;
  const int channel = mode % 3 - 1;
  ++data;
  --size;

  const std::string path = vt_fuzz::PathOf("stream.wav");
  ::unlink(path.c_str());
  if (::mkfifo(path.c_str(), 0600) != 0) std::abort();
  C_WaveIO w;
  VT_FUZZ_CHECK(w.InOpenStream(path.c_str()) == 1);
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer < 0) std::abort();

  std::vector<double> samples(512 + 8, -7.0);
  size_t sent = 0;
  bool writerOpen = true;
  C_WaveIO::StreamHeader header = C_WaveIO::StreamHeader::Waiting;
  bool reading = false;  // the header is read: samples come next
  bool ended = false;
  for (int round = 0; round < 100000 && !ended; ++round) {
    if (sent < size) {
      sent += WriteSome(writer, data + sent, std::min(piece, size - sent));
    } else if (writerOpen) {
      ::close(writer);
      writerOpen = false;
    }
    if (!reading) {
      header = w.ReadStreamHeader();
      if (header == C_WaveIO::StreamHeader::Failed) break;
      if (header == C_WaveIO::StreamHeader::Headerless)
        VT_FUZZ_CHECK(w.UseStreamAsRaw(1 + mode % 2, mode & 4 ? 8 : 16, 8000) == 1);
      reading = header != C_WaveIO::StreamHeader::Waiting;
      continue;
    }
    ended = !ReadArrived(w, samples, channel);
  }
  if (writerOpen) ::close(writer);
  // A stream that went past its header ends once the writer has closed it.
  if (reading) VT_FUZZ_CHECK(ended && w.StreamEnded());
  VT_FUZZ_CHECK(w.WindToSampleIndex(0) == 0);  // a stream cannot be wound
  w.CloseFile();
  ::unlink(path.c_str());
  return 0;
}
