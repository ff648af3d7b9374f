// Off the page's thread, at full speed: renders the WAV file, with progress,
// or renders up to a place for the audio worklet to play on from (seeking).
import { instantiateEngine } from './engine.js';

onmessage = async ({ data }) => {
  const session = await instantiateEngine(data.wasm);
  // The song and set-up the page chose ('' for the one the file calls for).
  const error = data.song ? session.load(data.song.name, data.song.bytes, data.setUp)
    : session.loadBuiltIn(data.setUp);
  if (error) {
    postMessage({ type: 'error', error });
    return;
  }
  if (data.type === 'seek') {
    seek(session, data.frame, data.id);
    return;
  }
  const started = performance.now();
  let reported = 0;
  const file = session.renderWav((fraction) => {
    if (fraction - reported >= 0.01 || fraction === 1) {
      reported = fraction;
      postMessage({ type: 'progress', fraction });
    }
  });
  const seconds = (performance.now() - started) / 1000;
  postMessage({ type: 'done', wav: file.buffer, seconds, frames: session.songFrames() },
              [file.buffer]);
};

// Renders from the start up to `frame`, as orvaly-render's --from does,
// and hands the audio worklet the engine's memory to play on from there:
// the tick that holds the frame is rendered and current.
function seek(session, frame, id) {
  let frames = 0;
  for (;;) {
    frames = session.renderTick();
    if (frames === 0 || session.renderedFrames() > frame) break;
  }
  const memory = session.memory().slice();
  postMessage({
    type: 'seeked', id, frame, memory, handle: session.handle, frames,
    tickIndex: frames ? session.tickIndex() : 0,
    tickAt: frames ? (frame - (session.renderedFrames() - frames)) * 2 : 0,
  }, [memory.buffer]);
}
