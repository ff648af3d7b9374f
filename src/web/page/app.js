// The page: loads the engine, plays through the audio worklet, checks
// dropped files with the engine's own import and renders the WAV file in a
// worker. Everything the page shows of the sound (level, spectrogram) comes
// from an analyser after the worklet, so the audio thread does no more than
// render.
import { instantiateEngine, minutesSeconds, FRAMES_PER_SECOND } from './engine.js';

const $ = (id) => document.getElementById(id);
const ui = {
  play: $('play'), pause: $('pause'), stop: $('stop'), seek: $('seek'),
  position: $('position'), length: $('length'), meter: $('meter'), spectrogram: $('spectrogram'),
  drop: $('drop'), file: $('file'), builtIn: $('built-in'), summary: $('summary'),
  error: $('error'), download: $('download'), progress: $('progress'),
  renderStatus: $('render-status'), status: $('status'), songName: $('song-name'),
};

const state = {
  wasm: null,       // the module's bytes, copied to each thread that runs it
  checker: null,    // a session on this thread: checks files, knows lengths
  song: null,       // {name, bytes}, or null for the built-in song
  songFrames: 0,
  context: null,
  node: null,
  analyser: null,
  playing: false,
  seeking: false,
  baseFrame: 0,     // song frame playing at context time baseTime
  baseTime: 0,
  ended: false,
  seekId: 0,        // the latest seek; a worker's answer to an older one is dropped
};

// Where playback is, in frames from the song's start.
function positionFrames() {
  if (!state.context || state.seeking) return state.baseFrame;
  const elapsed = Math.max(0, state.context.currentTime - state.baseTime);
  return Math.min(state.songFrames, state.baseFrame + Math.round(elapsed * FRAMES_PER_SECOND));
}

function showLength() {
  ui.length.textContent = minutesSeconds(state.songFrames);
}

async function ensureContext() {
  if (state.context) return;
  // The engine renders at 44 100 Hz; a context at that rate plays its
  // frames as they are, with no resampling.
  const context = new AudioContext({ sampleRate: FRAMES_PER_SECOND, latencyHint: 'playback' });
  await context.audioWorklet.addModule('player-worklet.js');
  const node = new AudioWorkletNode(context, 'orvaly-player', {
    numberOfInputs: 0,
    outputChannelCount: [2],
    processorOptions: { wasm: state.wasm.slice(0), song: state.song },
  });
  const analyser = context.createAnalyser();
  analyser.fftSize = 2048;
  analyser.smoothingTimeConstant = 0;
  node.connect(analyser);
  analyser.connect(context.destination);
  await new Promise((resolve, reject) => {
    node.port.onmessage = ({ data }) => {
      if (data.type === 'ready') resolve();
      else if (data.type === 'failed') reject(new Error(`the audio worklet: ${data.error}`));
      else onWorkletMessage(data);
    };
    node.onprocessorerror = () => reject(new Error('the audio worklet failed'));
  });
  node.port.onmessage = ({ data }) => onWorkletMessage(data);
  Object.assign(state, { context, node, analyser, baseTime: context.currentTime, baseFrame: 0 });
  requestAnimationFrame(draw);
}

function onWorkletMessage(data) {
  if (data.type === 'seeked') {
    state.seeking = false;
    state.baseFrame = data.frame;
    state.baseTime = data.time;
  } else if (data.type === 'ended') {
    state.ended = true;
    setPlaying(false);
    state.context.suspend();
  } else if (data.type === 'probe') {
    probeWaiters.splice(0).forEach((resolve) => resolve(data));
  }
}
const probeWaiters = [];

function setPlaying(playing) {
  state.playing = playing;
  ui.play.disabled = playing;
  ui.pause.disabled = !playing;
}

async function play() {
  ui.play.disabled = true;
  try {
    await ensureContext();
  } catch (error) {
    ui.error.textContent = error.message;
    ui.play.disabled = false;
    throw error;
  }
  if (state.ended) restartAt(0);
  await state.context.resume();
  setPlaying(true);
}

async function pause() {
  if (!state.context) return;
  await state.context.suspend();
  setPlaying(false);
}

function restartAt(frame) {
  state.ended = false;
  state.baseFrame = frame;
  if (!state.context) return;
  state.baseTime = state.context.currentTime;
  if (frame === 0) {
    state.seekId += 1;  // a seek under way no longer counts
    state.node.port.postMessage({ type: 'stop' });
  } else {
    seekInWorker(frame);
  }
}

// Seeking renders from the start up to the place at full speed in a
// worker, away from the audio thread, which plays silence meanwhile and
// then takes the worker's engine state to play on from there.
function seekInWorker(frame) {
  state.seeking = true;
  const id = ++state.seekId;
  state.node.port.postMessage({ type: 'hold' });
  const worker = new Worker('render-worker.js', { type: 'module' });
  worker.onmessage = ({ data }) => {
    worker.terminate();
    if (data.type !== 'seeked' || id !== state.seekId) return;
    state.node.port.postMessage({ ...data, type: 'adopt' }, [data.memory.buffer]);
  };
  worker.postMessage({ type: 'seek', wasm: state.wasm.slice(0), song: state.song, frame, id });
}

async function stop() {
  if (state.context) await state.context.suspend();
  restartAt(0);
  setPlaying(false);
}

function seek() {
  const frame = Math.floor((ui.seek.value / 1000) * state.songFrames);
  restartAt(frame);
}

// A dropped or chosen file: checked here first, so that a file the engine
// cannot play leaves the current song as it was and says why.
async function takeFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const error = state.checker.load(file.name, bytes);
  if (error) {
    ui.error.textContent = `orvaly-midi: ${error}`;
    ui.summary.textContent = '';
    state.checker.loadBuiltIn();
    if (state.song) state.checker.load(state.song.name, state.song.bytes);
    return;
  }
  ui.error.textContent = '';
  const summary = state.checker.summary();
  ui.summary.textContent = summary ? `orvaly-midi: ${summary}` : `${file.name}: a song stream`;
  useSong({ name: file.name, bytes });
}

function useSong(song) {
  state.song = song;
  state.songFrames = state.checker.songFrames();
  ui.songName.textContent = song ? song.name : 'the built-in song';
  showLength();
  if (state.node) {
    state.node.port.postMessage(song ? { type: 'load', ...song } : { type: 'load-built-in' });
  }
  stop();
}

function builtIn() {
  ui.error.textContent = '';
  ui.summary.textContent = '';
  state.checker.loadBuiltIn();
  useSong(null);
}

// The WAV file orvaly-render writes, rendered in a worker; resolves to its
// bytes and shows the render's speed.
function renderWav() {
  return new Promise((resolve, reject) => {
    ui.download.disabled = true;
    ui.progress.value = 0;
    ui.renderStatus.textContent = 'rendering…';
    const worker = new Worker('render-worker.js', { type: 'module' });
    worker.onmessage = ({ data }) => {
      if (data.type === 'progress') {
        ui.progress.value = data.fraction;
      } else if (data.type === 'error') {
        ui.error.textContent = `orvaly-midi: ${data.error}`;
        worker.terminate();
        ui.download.disabled = false;
        reject(new Error(data.error));
      } else if (data.type === 'done') {
        worker.terminate();
        const audioSeconds = data.frames / FRAMES_PER_SECOND;
        ui.renderStatus.textContent = `${minutesSeconds(data.frames)} in ` +
          `${data.seconds.toFixed(2)} s (${(audioSeconds / data.seconds).toFixed(1)}× real time)`;
        ui.renderStatus.dataset.seconds = String(data.seconds);
        ui.renderStatus.dataset.frames = String(data.frames);
        ui.download.disabled = false;
        resolve(new Uint8Array(data.wav));
      }
    };
    worker.onerror = (event) => reject(new Error(event.message));
    worker.postMessage({ wasm: state.wasm.slice(0), song: state.song });
  });
}

async function download() {
  const wav = await renderWav();
  const name = (state.song ? state.song.name.replace(/\.[^.]*$/, '') : 'orvaly_output') + '.wav';
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([wav], { type: 'audio/wav' }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The level meter (peak of the last analyser window, in dBFS from -60) and
// the spectrogram, one column per animation frame, scrolling left.
const timeData = new Float32Array(2048);
const frequencyData = new Uint8Array(1024);
function draw() {
  requestAnimationFrame(draw);
  const frame = positionFrames();
  ui.position.textContent = minutesSeconds(frame);
  if (document.activeElement !== ui.seek && state.songFrames > 0) {
    ui.seek.value = String(Math.round((frame / state.songFrames) * 1000));
  }
  if (!state.analyser || !state.playing) return;
  state.analyser.getFloatTimeDomainData(timeData);
  let peak = 0;
  for (const x of timeData) peak = Math.max(peak, Math.abs(x));
  const db = peak > 0 ? 20 * Math.log10(peak) : -60;
  const meter = ui.meter.getContext('2d');
  const width = ui.meter.width * Math.max(0, Math.min(1, (db + 60) / 60));
  meter.clearRect(0, 0, ui.meter.width, ui.meter.height);
  const gradient = meter.createLinearGradient(0, 0, ui.meter.width, 0);
  gradient.addColorStop(0, '#2e8b57');
  gradient.addColorStop(0.8, '#d4c24a');
  gradient.addColorStop(1, '#e0503a');
  meter.fillStyle = gradient;
  meter.fillRect(0, 0, width, ui.meter.height);

  state.analyser.getByteFrequencyData(frequencyData);
  const canvas = ui.spectrogram;
  const g = canvas.getContext('2d');
  g.drawImage(canvas, -2, 0);
  // Frequencies on a logarithmic scale from 30 Hz to 16 kHz, low at the bottom.
  const binHz = FRAMES_PER_SECOND / 2048;
  for (let y = 0; y < canvas.height; ++y) {
    const hz = 30 * Math.pow(16000 / 30, 1 - y / canvas.height);
    const level = frequencyData[Math.min(frequencyData.length - 1, Math.round(hz / binHz))] / 255;
    g.fillStyle = `hsl(${260 - level * 220}, 80%, ${level * 60}%)`;
    g.fillRect(canvas.width - 2, y, 2, 1);
  }
}

function dropHandlers() {
  ui.drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    ui.drop.classList.add('over');
  });
  ui.drop.addEventListener('dragleave', () => ui.drop.classList.remove('over'));
  ui.drop.addEventListener('drop', (event) => {
    event.preventDefault();
    ui.drop.classList.remove('over');
    if (event.dataTransfer.files.length > 0) takeFile(event.dataTransfer.files[0]);
  });
  ui.file.addEventListener('change', () => {
    if (ui.file.files.length > 0) takeFile(ui.file.files[0]);
    ui.file.value = '';
  });
}

async function main() {
  const response = await fetch('orvaly-web.wasm');
  if (!response.ok) throw new Error(`orvaly-web.wasm: ${response.status} ${response.statusText}`);
  state.wasm = await response.arrayBuffer();
  state.checker = await instantiateEngine(state.wasm);
  state.songFrames = state.checker.songFrames();
  showLength();
  ui.play.addEventListener('click', play);
  ui.pause.addEventListener('click', pause);
  ui.stop.addEventListener('click', stop);
  ui.seek.addEventListener('change', seek);
  ui.download.addEventListener('click', download);
  ui.builtIn.addEventListener('click', builtIn);
  dropHandlers();
  ui.play.disabled = false;
  ui.stop.disabled = false;
  ui.seek.disabled = false;
  ui.download.disabled = false;
  ui.status.textContent = 'Ready.';
  document.body.dataset.ready = 'true';
}

// For the page's tests: the frames the worklet played first, from the start
// or from the place last sought ({frame, floats}).
window.orvalyProbe = () => new Promise((resolve) => {
  probeWaiters.push(resolve);
  state.node.port.postMessage({ type: 'probe' });
});
window.orvalyRenderWav = () => renderWav();
window.orvalyContextTime = () => (state.context ? state.context.currentTime : -1);

main().catch((error) => {
  ui.status.textContent = '';
  ui.error.textContent = `The engine could not start: ${error.message}`;
  console.error(error);
});
