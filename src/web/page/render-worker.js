// Renders the WAV file at full speed off the page's thread, with progress.
import { instantiateEngine } from './engine.js';

onmessage = async ({ data }) => {
  const session = await instantiateEngine(data.wasm);
  if (data.song) {
    const error = session.load(data.song.name, data.song.bytes);
    if (error) {
      postMessage({ type: 'error', error });
      return;
    }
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
