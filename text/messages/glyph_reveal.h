// Revealing a laid-out message: each glyph record waits for its start time, then fades in over
// its fade length and is done; an event record posts its script event when it becomes due. The
// message procedure runs one reveal step per frame and draws through a sink, which composes the
// records into the window's text layer.
//
// Stepped reveal counts the clock down one millisecond per pass over the records: a pass takes
// one millisecond off a waiting record's start time (when it reaches 0 the record's fade starts
// with the current fade time) or adds one to a fading record's fade step; a record whose fade is
// complete is drawn fully and done. A frame that lags behind the clock by k milliseconds runs k
// passes and draws only what the last pass shows: RevealStepped gives that result for each record
// in closed form, without walking the passes. Instant reveal (the rest shown at once) draws every
// record fully in one pass.
//
// Elapsed-time reveal places every record by the time t since the reveal began: a record whose
// start time has passed fades by how long ago it started, so a long frame jumps the fades
// forward. In keep-layer mode the started records are drawn again every step over the restored
// layer.
#pragma once

#include <cstdint>

#include "text/layout/glyph_records.h"

namespace kve::messages {

class RevealSink {
 public:
  virtual ~RevealSink() = default;
  // Draws the record's image at the level (256 - fade progress x 256 / fade length).
  virtual void DrawPartly(const layout::GlyphRecord& record, std::uint32_t level) = 0;
  virtual void DrawFully(const layout::GlyphRecord& record) = 0;
  virtual void PostEvent(std::uint32_t index, std::uint32_t value) = 0;
};

// k passes (one when instant) over the records, in list order, with the fade time that a fade
// starting now gets. The sink hears of each record in the order the passes would show them: by
// pass, then in list order. Returns true when every record is done afterwards.
bool RevealStepped(layout::GlyphRecordList* records, std::uint64_t passes, bool instant,
                   std::uint32_t fade_time, RevealSink* sink);

// The records as they stand t ms after the reveal began. Returns true when every record is done.
bool RevealElapsed(layout::GlyphRecordList* records, std::uint64_t t, bool instant, bool keep_layer,
                   RevealSink* sink);

// True when every record is done.
bool AllRevealed(const layout::GlyphRecordList& records);

}  // namespace kve::messages
