// The C functions the page's JavaScript calls (the module exports them with
// a leading underscore). Each takes the session's handle, a pointer into the
// module's memory; pointers returned stay valid until the next call that
// may allocate (load, restart, inputBuffer, wavHeader).

#include <emscripten/emscripten.h>

#include <cstdint>
#include <span>
#include <string>

#include "base/audio_format.h"
#include "web/web_session.h"

using Orv::Web::Session;

extern "C" {

EMSCRIPTEN_KEEPALIVE Session* orv_create() {
    return new Session();
}
EMSCRIPTEN_KEEPALIVE void orv_destroy(Session* s) {
    delete s;
}

EMSCRIPTEN_KEEPALIVE uint8_t* orv_input_buffer(Session* s, uint32_t bytes) {
    return s->inputBuffer(bytes);
}
// `name` and `setUp` are NUL-terminated UTF-8 strings; the bytes were
// copied into the input buffer. `setUp` names the built-in set-up to play
// on ("song", "gm"), or is empty for the one the file calls for. Returns 1
// when the song was taken.
EMSCRIPTEN_KEEPALIVE int orv_load(Session* s, const char* name, const uint8_t* bytes, uint32_t size,
                                  const char* setUp) {
    return s->load(name, std::span<const uint8_t>(bytes, size), setUp) ? 1 : 0;
}
// The built-in song on the set-up named, or on its own for "". Returns 1
// unless no built-in set-up has the name.
EMSCRIPTEN_KEEPALIVE int orv_load_built_in(Session* s, const char* setUp) {
    return s->loadBuiltIn(setUp) ? 1 : 0;
}
// The built-in set-up the song plays on.
EMSCRIPTEN_KEEPALIVE const char* orv_set_up_name(Session* s) {
    return s->setUpName().c_str();
}
EMSCRIPTEN_KEEPALIVE const char* orv_error(Session* s) {
    return s->error().c_str();
}
// A Session::Refusal: what kind of file the last load refused.
EMSCRIPTEN_KEEPALIVE uint32_t orv_refusal(Session* s) {
    return uint32_t(s->refusal());
}
EMSCRIPTEN_KEEPALIVE const char* orv_summary(Session* s) {
    return s->summary().c_str();
}

// The song's notes (Session::NoteSpan, three 32-bit words each: start tick,
// end tick, then track, note and velocity as bytes), valid until the next
// load; the tick's length in frames converts their times.
EMSCRIPTEN_KEEPALIVE uint32_t orv_note_count(Session* s) {
    return uint32_t(s->notes().size());
}
EMSCRIPTEN_KEEPALIVE const Session::NoteSpan* orv_notes(Session* s) {
    return s->notes().data();
}
EMSCRIPTEN_KEEPALIVE uint32_t orv_samples_per_tick(Session* s) {
    return s->samplesPerTick();
}
// The name of track t under the song's set-up ("kick", "high pad",
// "piano"), as the import names its roles; empty past the set-up's tracks.
// Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* orv_track_name(Session* s, uint32_t t) {
    static std::string name;
    name = s->trackName(t);
    return name.c_str();
}

EMSCRIPTEN_KEEPALIVE void orv_restart(Session* s) {
    s->restart();
}
EMSCRIPTEN_KEEPALIVE uint32_t orv_render_tick(Session* s) {
    return s->renderTick();
}
EMSCRIPTEN_KEEPALIVE const float* orv_tick_frames(Session* s) {
    return s->tickFrames();
}
// Frame counts as doubles: exact up to 2^53, and JavaScript's own numbers.
EMSCRIPTEN_KEEPALIVE double orv_rendered_frames(Session* s) {
    return double(s->renderedFrames());
}
EMSCRIPTEN_KEEPALIVE double orv_song_frames(Session* s) {
    return double(s->songFrames());
}
EMSCRIPTEN_KEEPALIVE uint32_t orv_frames_per_second() {
    return Orv::kFramesPerSecond;
}

EMSCRIPTEN_KEEPALIVE uint32_t orv_wav_data_bytes(Session* s) {
    return s->wavDataBytes();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* orv_wav_header(Session* s) {
    return s->wavHeader();
}
EMSCRIPTEN_KEEPALIVE uint32_t orv_encode_ticks(Session* s, uint32_t ticks) {
    return s->encodeTicks(ticks);
}
EMSCRIPTEN_KEEPALIVE const uint8_t* orv_encoded(Session* s) {
    return s->encoded();
}

}  // extern "C"
