#pragma once
// The drop stage of the time-signal decoder: what a drop of the carrier is, by its length.
//
// Contract from the stages before: a drop's length in samples at the rate R, from the
// debounced carrier (the envelope stage judged each sample; a drop shorter than the debounce
// never reaches here). Contract to the frame stage: a short drop (below 150 ms) is a 0 bit, a
// long one a 1 bit (DCF77: any length from 150 ms on), 450 to 700 ms the MSF minute mark, longer
// a lost signal that spoils the minute. Whether a pulse lies on the locked second is the second
// lock's to say; a bit whose length the station never sends (clear of its keyed lengths by more
// than 40 ms) is kept but spoils its minute.
#include <cstdint>

enum class Dcf77DropClass {
  Short,    // below 150 ms: a 0 bit
  Long,     // 150 to 450 ms: a 1 bit (MSF: A 1, or A and B 1)
  Mark,     // 450 to 700 ms: the MSF minute mark (DCF77: a 1 bit)
  TooLong,  // beyond 700 ms: the signal was lost (DCF77: a 1 bit)
};

// The class of a drop of `len` samples at R samples per second (integer arithmetic:
// 150 ms is R x 150 / 1000 samples, truncated).
Dcf77DropClass Dcf77Drops_Classify(int64_t len, int64_t R);

// Whether the length lies within 40 ms of one the station keys: 100 and 200 ms, and with the
// MSF layout (or a station not yet known) 300 ms (A and B both 1). DCF77 never sends 300 ms:
// two such drops in one parity group would pass every check with a wrong time.
bool Dcf77Drops_ClearLength(int64_t len, int64_t R, bool dcfLayout);
