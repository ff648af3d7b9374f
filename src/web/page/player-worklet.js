// Plays the song in the audio thread, tick by tick at 44 100 Hz, as the
// player's tick loop does: playback starts at once and never waits for the
// whole song. process() allocates nothing while playing: it copies from the
// tick the engine rendered into the output, and renders the next when one
// runs out; it posts a message only when a seek arrives or the song ends,
// and those messages are made once, here. Loading a song, stopping and the
// start of a seek (the tracks set up anew) happen in the message handler.
//
// Every stop and seek carries the page's number for it, and the 'seeked'
// and 'ended' messages name the one they follow, so that the page can tell
// an answer to a seek it has since given up (a Stop, another seek) from the
// one it waits for.
import { instantiateEngine } from './engine.js';

// Ticks rendered per 128-frame quantum while seeking: the seek renders from
// the start up to the place, in slices short enough to leave the audio
// thread room (about 1 ms of work), and plays silence meanwhile.
const SEEK_TICKS_PER_QUANTUM = 12;
// Frames played from the start or from the place last sought, kept for the
// page's tests to compare with the native render.
const CAPTURE_FRAMES = 8192;

class OrvalyPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.session = null;
    this.heap = null;
    this.tickIndex = 0;  // first float of the current tick in heap
    this.tickFloats = 0;
    this.tickAt = 0;     // floats of the current tick already played
    this.seekFrame = -1; // frame being sought, -1 when playing
    this.ended = false;
    this.holding = false; // silent until a render worker's memory arrives
    this.seekedMessage = { type: 'seeked', id: 0, frame: 0, time: 0 };
    this.endedMessage = { type: 'ended', id: 0 };
    this.seekId = 0;     // the seek this thread plays from, 0 for the start
    this.capture = new Float32Array(2 * CAPTURE_FRAMES);
    this.captured = 0;
    this.captureFrame = 0;  // the song frame of capture[0]
    this.port.onmessage = ({ data }) => this.onMessage(data);
    const { wasm, song, setUp, id } = options.processorOptions;
    this.seekId = id;
    instantiateEngine(wasm).then((session) => {
      this.session = session;
      const error = song ? session.load(song.name, song.bytes, setUp) : session.loadBuiltIn(setUp);
      this.begin();
      this.port.postMessage({ type: 'ready', songFrames: session.songFrames(), error });
    }).catch((error) => this.port.postMessage({ type: 'failed', error: String(error) }));
  }

  begin() {
    this.session.restart();
    this.heap = this.session.heapF32();  // memory may have grown
    this.tickFloats = 0;
    this.tickAt = 0;
    this.ended = false;
  }

  // Back to the start, whatever was under way: a seek's render worker that
  // answers later is the page's to drop.
  rewind() {
    this.begin();
    this.seekFrame = -1;
    this.holding = false;
    this.seekId = 0;
    this.captured = 0;
    this.captureFrame = 0;
  }

  onMessage(message) {
    if (!this.session) return;
    switch (message.type) {
      case 'load': {
        const error = this.session.load(message.name, message.bytes, message.setUp);
        this.rewind();
        this.port.postMessage({ type: 'loaded', songFrames: this.session.songFrames(), error });
        break;
      }
      case 'load-built-in':
        this.session.loadBuiltIn(message.setUp);
        this.rewind();
        break;
      case 'stop':
        this.rewind();
        this.seekId = message.id;
        break;
      case 'seek':
        this.begin();
        this.seekFrame = message.frame;
        this.holding = false;
        this.seekId = message.id;
        break;
      case 'hold':
        // Silence until the render worker's memory arrives ('adopt').
        this.holding = true;
        this.seekId = message.id;
        break;
      case 'adopt':
        this.adopt(message);
        break;
      case 'probe':
        this.port.postMessage({ type: 'probe', frame: this.captureFrame,
                                floats: this.capture.slice(0, this.captured) });
        break;
    }
  }

  // Takes the memory of a render worker that rendered from the start up to
  // the place sought, and plays on from there; when the memory cannot be
  // taken, seeks here instead.
  adopt({ id, memory, handle, frame, frames, tickIndex, tickAt }) {
    // Only the seek this thread holds for: a Stop or a later seek since
    // then has the last word.
    if (!this.holding || id !== this.seekId) return;
    this.holding = false;
    if (!this.session.adoptMemory(memory, handle)) {
      this.begin();
      this.seekFrame = frame;
      return;
    }
    this.heap = this.session.heapF32();
    this.seekFrame = -1;
    this.ended = false;
    this.tickIndex = tickIndex;
    this.tickFloats = frames * 2;
    this.tickAt = tickAt;
    this.captured = 0;
    this.captureFrame = frame;
    this.seeked(frame);
    // The worker found no frame left: the place was the song's end.
    if (frames === 0) this.end();
  }

  seeked(frame) {
    this.seekedMessage.id = this.seekId;
    this.seekedMessage.frame = frame;
    this.seekedMessage.time = currentTime;
    this.port.postMessage(this.seekedMessage);
  }

  end() {
    this.ended = true;
    this.endedMessage.id = this.seekId;
    this.port.postMessage(this.endedMessage);
  }

  // Renders toward seekFrame; true once there, with the tick that holds it
  // current and its earlier frames counted as played.
  seekStep() {
    const session = this.session;
    for (let i = 0; i < SEEK_TICKS_PER_QUANTUM; ++i) {
      const frames = session.renderTick();
      if (frames === 0) return true;
      const rendered = session.renderedFrames();
      if (rendered > this.seekFrame) {
        this.tickIndex = session.tickIndex();
        this.tickFloats = frames * 2;
        this.tickAt = (this.seekFrame - (rendered - frames)) * 2;
        return true;
      }
    }
    return false;
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1];
    if (!this.session || this.ended || this.holding) return true;
    if (this.seekFrame >= 0) {
      if (!this.seekStep()) return true;
      const frame = this.seekFrame;
      this.seekFrame = -1;
      this.captured = 0;
      this.captureFrame = frame;
      this.seeked(frame);
      if (this.tickFloats === 0) {
        this.end();
        return true;
      }
    }
    const heap = this.heap;
    for (let i = 0; i < left.length; ++i) {
      if (this.tickAt === this.tickFloats) {
        const frames = this.session.renderTick();
        if (frames === 0) {
          this.end();
          break;
        }
        this.tickIndex = this.session.tickIndex();
        this.tickFloats = frames * 2;
        this.tickAt = 0;
      }
      const at = this.tickIndex + this.tickAt;
      left[i] = heap[at];
      right[i] = heap[at + 1];
      if (this.captured < this.capture.length) {
        this.capture[this.captured] = heap[at];
        this.capture[this.captured + 1] = heap[at + 1];
        this.captured += 2;
      }
      this.tickAt += 2;
    }
    return true;
  }
}

registerProcessor('orvaly-player', OrvalyPlayer);
