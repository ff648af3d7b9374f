// The engine module in any of the page's threads: the page, the render
// worker and the audio worklet. Each gets the module's bytes (the worklet
// cannot fetch) and makes its own instance and session.
import createOrvaly from './orvaly-web.js';

export async function instantiateEngine(wasmBytes) {
  const engine = await createOrvaly({
    // The module is never fetched by the loader; naming the file keeps it
    // from resolving a URL, which the audio worklet's scope cannot.
    locateFile: (file) => file,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasmBytes, imports).then((result) =>
        receive(result.instance, result.module));
      return {};
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  });
  return new Session(engine);
}

// One engine session: a song, the tick loop over it, and its WAV data.
export class Session {
  constructor(engine) {
    this.engine = engine;
    this.handle = engine._orv_create();
  }

  // Calls `use` with the strings copied into the module's memory, as
  // NUL-terminated UTF-8, and frees them after.
  withStrings(strings, use) {
    const e = this.engine;
    const pointers = strings.map((text) => {
      const size = e.lengthBytesUTF8(text) + 1;
      const pointer = e._malloc(size);
      e.stringToUTF8(text, pointer, size);
      return pointer;
    });
    try {
      return use(...pointers);
    } finally {
      pointers.forEach((pointer) => e._free(pointer));
    }
  }

  // A song stream or a MIDI file, on the built-in set-up named by `setUp`
  // ('song', 'gm'), or on the one the file calls for when it is '': null
  // when taken (summary() says what the import adjusted), else the error
  // worded as orvaly-midi words it.
  load(name, bytes, setUp = '') {
    const e = this.engine;
    const input = e._orv_input_buffer(this.handle, bytes.length);
    e.HEAPU8.set(bytes, input);
    const taken = this.withStrings([name, setUp], (namePointer, setUpPointer) =>
      e._orv_load(this.handle, namePointer, input, bytes.length, setUpPointer));
    return taken ? null : e.UTF8ToString(e._orv_error(this.handle));
  }

  // The built-in song on the set-up named, or on its own for '': null, or
  // the error for a name no built-in set-up has.
  loadBuiltIn(setUp = '') {
    const e = this.engine;
    const taken = this.withStrings([setUp], (pointer) => e._orv_load_built_in(this.handle, pointer));
    return taken ? null : e.UTF8ToString(e._orv_error(this.handle));
  }
  // The built-in set-up the song plays on: 'song' or 'gm'.
  setUpName() { return this.engine.UTF8ToString(this.engine._orv_set_up_name(this.handle)); }
  summary() { return this.engine.UTF8ToString(this.engine._orv_summary(this.handle)); }
  // What kind of file the last load refused: one of REFUSAL's values.
  refusal() { return this.engine._orv_refusal(this.handle); }

  // The song's notes for its picture, grouped by instrument: for each
  // table track that has notes, its name and its notes' start and end
  // frames, note numbers and velocities, in order of start.
  tracks() {
    const e = this.engine;
    const count = e._orv_note_count(this.handle);
    const words = e._orv_notes(this.handle) >> 2;
    const frames = e._orv_samples_per_tick(this.handle);
    // Copied out: the views into the module's memory lapse when it grows.
    const spans = e.HEAPU32.slice(words, words + 3 * count);
    const byTrack = new Map();
    for (let i = 0; i < count; ++i) {
      const packed = spans[3 * i + 2];  // track, note, velocity, as bytes, little-endian
      const track = packed & 0xff;
      if (!byTrack.has(track)) byTrack.set(track, []);
      byTrack.get(track).push(i);
    }
    return [...byTrack.entries()].sort((a, b) => a[0] - b[0]).map(([track, indices]) => {
      const n = indices.length;
      const notes = {
        track,
        name: e.UTF8ToString(e._orv_track_name(this.handle, track)),
        start: new Float64Array(n), end: new Float64Array(n),
        note: new Uint8Array(n), velocity: new Uint8Array(n),
      };
      indices.forEach((index, i) => {
        notes.start[i] = spans[3 * index] * frames;
        notes.end[i] = spans[3 * index + 1] * frames;
        notes.note[i] = (spans[3 * index + 2] >> 8) & 0xff;
        notes.velocity[i] = (spans[3 * index + 2] >> 16) & 0xff;
      });
      return notes;
    });
  }
  restart() { this.engine._orv_restart(this.handle); }
  songFrames() { return this.engine._orv_song_frames(this.handle); }
  renderedFrames() { return this.engine._orv_rendered_frames(this.handle); }
  // Frames of the next tick, 0 at the end; then tickIndex() is the index of
  // its first float in the module's float memory (heapF32()).
  renderTick() { return this.engine._orv_render_tick(this.handle); }
  tickIndex() { return this.engine._orv_tick_frames(this.handle) >> 2; }
  heapF32() { return this.engine.HEAPF32; }

  // The module's whole memory, and taking another instance's in its place:
  // the session, the tracks and the tick loop are all in it, so a session
  // that rendered up to a place in another thread continues from there
  // here. Both instances run the same module and are at rest (no call
  // under way), so nothing outside the memory differs.
  memory() { return this.engine.HEAPU8; }
  adoptMemory(bytes, handle) {
    const e = this.engine;
    if (e.HEAPU8.length < bytes.length) {
      // Let the module grow its memory its own way, so that its views
      // follow; what the block was is forgotten with the old heap.
      const block = e._malloc(bytes.length - e.HEAPU8.length + 65536);
      if (block === 0 || e.HEAPU8.length < bytes.length) return false;
      e._free(block);
    }
    e.HEAPU8.set(bytes, 0);
    this.handle = handle;
    return true;
  }

  // The WAV file orvaly-render writes, rendered in chunks; `progress` hears
  // the fraction done after each.
  renderWav(progress) {
    const e = this.engine;
    const dataBytes = e._orv_wav_data_bytes(this.handle);
    const header = e._orv_wav_header(this.handle);
    const file = new Uint8Array(44 + dataBytes);
    file.set(e.HEAPU8.subarray(header, header + 44), 0);
    this.restart();
    let at = 44;
    for (;;) {
      const bytes = e._orv_encode_ticks(this.handle, 384);
      if (bytes === 0) break;
      const chunk = e._orv_encoded(this.handle);
      file.set(e.HEAPU8.subarray(chunk, chunk + bytes), at);
      at += bytes;
      progress(at / file.length);
    }
    if (at !== file.length) throw new Error(`rendered ${at} bytes of ${file.length}`);
    return file;
  }
}

export const FRAMES_PER_SECOND = 44100;

// Session::Refusal in web_session.h.
export const REFUSAL = Object.freeze({
  none: 0, tooLarge: 1, wrongKind: 2, brokenMidi: 3, brokenSong: 4, tooLong: 5, other: 6,
});

// m:ss, as orvaly-render shows times.
export function minutesSeconds(frames) {
  const seconds = Math.floor(frames / FRAMES_PER_SECOND);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
