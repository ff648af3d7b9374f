// The page: loads the engine, plays through the audio worklet, checks
// dropped files with the engine's own import, draws the song's tracks and
// renders the WAV file in a worker. Everything the page shows of the sound
// (level, spectrogram) comes from an analyser after the worklet, so the
// audio thread does no more than render.
//
// The player's actions (play, pause, stop, seek, a new song, the song's
// end) run one after the other through one queue, each from the state the
// one before left; so a click during a slow step (the audio starting up)
// waits for it instead of meeting a half-made state.
import { instantiateEngine, minutesSeconds, FRAMES_PER_SECOND, REFUSAL } from './engine.js';

const BUILT_IN_TITLE = '“Sorimel”';

const $ = (id) => document.getElementById(id);
const ui = {
  play: $('play'), stop: $('stop'), seek: $('seek'), volume: $('volume'),
  position: $('position'), length: $('length'), nowState: $('now-state'), songName: $('song-name'),
  lanes: $('lanes'), tracks: $('tracks'), meter: $('meter'), spectrogram: $('spectrogram'),
  drop: $('drop'), file: $('file'), builtIn: $('built-in'), summary: $('summary'),
  error: $('error'), download: $('download'), progress: $('progress'),
  renderStatus: $('render-status'), status: $('status'), setUp: $('setup'),
  setUpInUse: $('setup-in-use'),
};

// The built-in set-ups as the select names them.
const SET_UP_WORDS = { song: 'Built-in song', gm: 'General MIDI' };

const state = {
  wasm: null,       // the module's bytes, copied to each thread that runs it
  checker: null,    // a session on this thread: checks files, knows lengths and notes
  song: null,       // {name, bytes}, or null for the built-in song
  // The set-up chosen: 'song', 'gm', or '' for the one the song calls for
  // (General MIDI for a MIDI file from elsewhere, the song's own otherwise).
  setUp: '',
  songFrames: 0,
  lanes: [],        // the song's notes by instrument (Session.tracks())
  context: null,
  contextStarting: null,  // the promise of ensureContext while it runs
  node: null,
  analyser: null,
  gain: null,
  mode: 'stopped',  // 'stopped' (at the start), 'playing', 'paused' or 'ended'
  seeking: false,   // a render worker is finding the place; the worklet holds
  seekWorker: null,
  seekId: 0,        // the latest start or seek; answers to older ones are dropped
  // The place the slider was last set to, while its seek waits in the
  // queue: shown meanwhile, so that the next key press moves on from it.
  requestedFrame: null,
  seekRequests: 0,
  baseFrame: 0,     // song frame playing at context time baseTime
  baseTime: 0,
  dragging: false,  // the slider's thumb is held: it does not follow the music
  queue: Promise.resolve(),
};

// Runs the player's actions in order; a failed one shows why and the next
// runs all the same.
function enqueue(action) {
  const run = state.queue.then(action);
  state.queue = run.catch((error) => {
    showProblem(error.words ?? 'Something went wrong in the player.', error.message);
    console.error(error);
  });
  return state.queue;
}

// Where playback is, in frames from the song's start. The context's clock
// stops while it is suspended (paused, stopped, ended), and so does this.
function positionFrames() {
  if (state.requestedFrame !== null) return state.requestedFrame;
  if (!state.context || state.seeking) return state.baseFrame;
  const elapsed = Math.max(0, state.context.currentTime - state.baseTime);
  return Math.min(state.songFrames, state.baseFrame + Math.round(elapsed * FRAMES_PER_SECOND));
}

function songTitle() {
  return state.song ? state.song.name : `${BUILT_IN_TITLE}, the built-in song`;
}

const MODE_WORDS = {
  stopped: 'Ready to play', playing: 'Now playing', paused: 'Paused:', ended: 'Played to the end:',
};

function setMode(mode) {
  state.mode = mode;
  ui.play.textContent = mode === 'playing' ? 'Pause' : 'Play';
  ui.nowState.textContent = MODE_WORDS[mode];
  document.body.dataset.mode = mode;
  if (mode !== 'playing') restVisuals(mode === 'stopped' || mode === 'ended');
}

// Made once, suspended: the clock runs only while the song plays.
function ensureContext() {
  if (state.context) return Promise.resolve();
  if (!state.contextStarting) {
    state.contextStarting = startContext().finally(() => { state.contextStarting = null; });
  }
  return state.contextStarting;
}

async function startContext() {
  // The engine renders at 44 100 Hz; a context at that rate plays its
  // frames as they are, with no resampling.
  const context = new AudioContext({ sampleRate: FRAMES_PER_SECOND, latencyHint: 'playback' });
  try {
    await context.suspend();
    await context.audioWorklet.addModule('player-worklet.js');
    const node = new AudioWorkletNode(context, 'orvaly-player', {
      numberOfInputs: 0,
      outputChannelCount: [2],
      // It starts from the start, as the latest stop or start numbered it.
      processorOptions: {
        wasm: state.wasm.slice(0), song: state.song, setUp: state.setUp, id: state.seekId,
      },
    });
    // The pictures show the music, whatever the volume: the analyser comes
    // before the volume's gain.
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    analyser.smoothingTimeConstant = 0;
    const gain = context.createGain();
    gain.gain.value = volumeGain();
    node.connect(analyser);
    analyser.connect(gain);
    gain.connect(context.destination);
    await new Promise((resolve, reject) => {
      node.port.onmessage = ({ data }) => {
        if (data.type === 'ready') resolve();
        else if (data.type === 'failed') reject(new Error(data.error));
      };
      node.onprocessorerror = () => reject(new Error('the audio worklet stopped with an error'));
    });
    node.port.onmessage = ({ data }) => onWorkletMessage(data);
    Object.assign(state, { context, node, analyser, gain, baseTime: context.currentTime });
  } catch (error) {
    context.close();
    throw new Problem('Sound could not start in this browser.', error.message);
  }
}

function onWorkletMessage(data) {
  if (data.type === 'seeked') {
    if (data.id !== state.seekId) return;
    state.seeking = false;
    state.baseFrame = data.frame;
    state.baseTime = data.time;
    ui.status.textContent = '';
  } else if (data.type === 'ended') {
    const id = data.id;
    enqueue(() => (id === state.seekId ? finish() : null));
  } else if (data.type === 'probe') {
    probeWaiters.splice(0).forEach((resolve) => resolve(data));
  }
}
const probeWaiters = [];

async function play() {
  await ensureContext();
  if (state.mode === 'ended') restartAt(0);
  await state.context.resume();
  setMode('playing');
}

async function pause() {
  await state.context?.suspend();
  setMode('paused');
}

async function stop() {
  await state.context?.suspend();
  restartAt(0);
  setMode('stopped');
}

// The song's end: the next Play starts it again. The clock stops first, so
// that the worklet, back at the start, plays nothing meanwhile.
async function finish() {
  cancelSeek();
  const id = ++state.seekId;
  await state.context?.suspend();
  state.node?.port.postMessage({ type: 'stop', id });
  state.seeking = false;
  state.baseFrame = state.songFrames;
  state.baseTime = state.context ? state.context.currentTime : 0;
  ui.status.textContent = '';
  setMode('ended');
}

async function seekTo(frame) {
  if (frame >= state.songFrames) return finish();
  await ensureContext();
  restartAt(frame);
  if (state.mode === 'stopped' || state.mode === 'ended') setMode(frame === 0 ? 'stopped' : 'paused');
  return null;
}

function cancelSeek() {
  state.seekWorker?.terminate();
  state.seekWorker = null;
}

// Plays on from `frame`: the start at once, elsewhere once a worker has
// rendered up to it. Any seek under way is given up: its worker is ended,
// and the worklet drops an answer already on its way.
function restartAt(frame) {
  cancelSeek();
  const id = ++state.seekId;
  state.baseFrame = frame;
  state.baseTime = state.context ? state.context.currentTime : 0;
  state.seeking = false;
  ui.status.textContent = '';
  if (!state.node) return;
  if (frame === 0) {
    state.node.port.postMessage({ type: 'stop', id });
  } else {
    seekInWorker(frame, id);
  }
}

// Seeking renders from the start up to the place at full speed in a
// worker, away from the audio thread, which plays silence meanwhile and
// then takes the worker's engine state to play on from there.
function seekInWorker(frame, id) {
  state.seeking = true;
  ui.status.textContent = `Finding ${minutesSeconds(frame)}…`;
  state.node.port.postMessage({ type: 'hold', id });
  const worker = new Worker('render-worker.js', { type: 'module' });
  state.seekWorker = worker;
  const done = () => {
    worker.terminate();
    if (state.seekWorker === worker) state.seekWorker = null;
  };
  worker.onmessage = ({ data }) => {
    done();
    if (id !== state.seekId) return;
    if (data.type === 'seeked') {
      state.node.port.postMessage({ ...data, type: 'adopt', id }, [data.memory.buffer]);
    } else {
      // The worklet finds the place itself, more slowly.
      state.node.port.postMessage({ type: 'seek', frame, id });
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    done();
    if (id === state.seekId) state.node.port.postMessage({ type: 'seek', frame, id });
  };
  worker.postMessage({
    type: 'seek', wasm: state.wasm.slice(0), song: state.song, setUp: state.setUp, frame, id,
  });
}

function sliderFrame() {
  return Math.min(state.songFrames, Number(ui.seek.value) * FRAMES_PER_SECOND);
}

// The slider counts whole seconds, up to the second the song ends in, so
// that its far end (End, or the thumb dragged all the way) is the end.
function showLength() {
  ui.length.textContent = minutesSeconds(state.songFrames);
  ui.seek.max = String(Math.ceil(state.songFrames / FRAMES_PER_SECOND));
}

let shownValueText = '';
function showSlider(frame) {
  const text = `${minutesSeconds(frame)} of ${minutesSeconds(state.songFrames)}`;
  if (text !== shownValueText) {
    shownValueText = text;
    ui.seek.setAttribute('aria-valuetext', text);
    ui.position.textContent = minutesSeconds(frame);
  }
}

function volumeGain() {
  const percent = Number(ui.volume.value);
  // Loudness follows the slider more evenly on a square law than linearly.
  return (percent / 100) ** 2;
}

function setVolume() {
  ui.volume.setAttribute('aria-valuetext', `${ui.volume.value} %`);
  if (state.gain) {
    state.gain.gain.setTargetAtTime(volumeGain(), state.context.currentTime, 0.015);
  }
}

// An error shown in a visitor's words, with the engine's detail below.
class Problem extends Error {
  constructor(words, detail) {
    super(detail);
    this.words = words;
  }
}

function paragraph(text, className) {
  const p = document.createElement('p');
  p.textContent = text;
  if (className) p.className = className;
  return p;
}

function showProblem(words, detail) {
  ui.error.replaceChildren(paragraph(words), ...(detail ? [paragraph(detail, 'detail')] : []));
}

function clearProblem() {
  ui.error.replaceChildren();
}

// Why the engine refused a file, said for whoever dropped it; the
// engine's own message follows as the detail.
function refusalWords(name, refusal) {
  const file = `“${name}”`;
  switch (refusal) {
    case REFUSAL.tooLarge:
      return `${file} is too large: a song file may have at most 4 MiB.`;
    case REFUSAL.wrongKind:
      return `${file} is not a MIDI file or an orvaly song file, so it cannot be played.`;
    case REFUSAL.brokenMidi:
      return `${file} is a MIDI file that is damaged or cut short, so it cannot be played.`;
    case REFUSAL.brokenSong:
      return `${file} is neither a MIDI file nor an orvaly song file that can be read.`;
    case REFUSAL.tooLong:
      return `${file} would play for too long: the page plays songs of up to an hour.`;
    default:
      return `${file} could not be played.`;
  }
}

// A dropped or chosen file: checked here first, so that a file the engine
// cannot play leaves the current song as it was and says why.
async function takeFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const error = state.checker.load(file.name, bytes, state.setUp);
  if (error) {
    showProblem(`${refusalWords(file.name, state.checker.refusal())} ` +
                `${state.song ? `“${state.song.name}”` : BUILT_IN_TITLE} stays loaded.`, error);
    state.checker.loadBuiltIn(state.setUp);
    if (state.song) state.checker.load(state.song.name, state.song.bytes, state.setUp);
    return;
  }
  clearProblem();
  useSong({ name: file.name, bytes });
}

function builtIn() {
  clearProblem();
  state.checker.loadBuiltIn(state.setUp);
  useSong(null);
}

// Another set-up chosen: the song is read again for it (a MIDI file's notes
// go to other tracks) and plays from its start on the new instruments.
function chooseSetUp() {
  const choice = ui.setUp.value;
  const error = state.song ? state.checker.load(state.song.name, state.song.bytes, choice)
    : state.checker.loadBuiltIn(choice);
  if (error) {
    // The checker keeps the song as it was.
    ui.setUp.value = state.setUp;
    const title = state.song ? `“${state.song.name}”` : BUILT_IN_TITLE;
    showProblem(`${title} cannot play on the ${SET_UP_WORDS[choice] ?? choice} instruments; ` +
                'it stays as it was.', error);
    return;
  }
  clearProblem();
  state.setUp = choice;
  useSong(state.song);
}

// What the import made of the song loaded, and the set-up it plays on.
function showSongInfo(song) {
  const summary = state.checker.summary();
  if (!song) {
    ui.summary.replaceChildren();
  } else if (summary) {
    ui.summary.replaceChildren(
      paragraph(`${song.name} was read as a MIDI file; its notes play on orvaly's instruments:`),
      paragraph(summary, 'detail'));
  } else {
    ui.summary.replaceChildren(paragraph(`${song.name} is an orvaly song file.`));
  }
  const inUse = state.checker.setUpName();
  ui.setUpInUse.textContent = `in use: ${SET_UP_WORDS[inUse] ?? inUse}`;
  ui.setUpInUse.dataset.setUp = inUse;
}

// The checker holds the new song: the page shows it at once, and the
// player takes it in its turn.
function useSong(song) {
  state.song = song;
  state.songFrames = state.checker.songFrames();
  state.lanes = state.checker.tracks();
  ui.songName.textContent = songTitle();
  showSongInfo(song);
  showLength();
  showLanes();
  const setUp = state.setUp;
  enqueue(async () => {
    if (state.node) {
      state.node.port.postMessage(song ? { type: 'load', ...song, setUp }
        : { type: 'load-built-in', setUp });
    }
    await stop();
  });
}

// The WAV file orvaly-render writes for `song` on the set-up `setUp`,
// rendered in a worker; resolves to its bytes, the seconds the render took
// and its frames.
function renderWav(song, setUp) {
  return new Promise((resolve, reject) => {
    const worker = new Worker('render-worker.js', { type: 'module' });
    worker.onmessage = ({ data }) => {
      if (data.type === 'progress') {
        ui.progress.value = data.fraction;
      } else if (data.type === 'error') {
        worker.terminate();
        reject(new Error(data.error));
      } else if (data.type === 'done') {
        worker.terminate();
        resolve(data);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      reject(new Error(event.message));
    };
    worker.postMessage({ wasm: state.wasm.slice(0), song, setUp });
  });
}

// The file is of the song playing when the button was pressed, on its
// set-up then, and named after it, whatever is chosen while it renders.
async function download() {
  const { song, setUp } = state;
  const name = (song ? song.name.replace(/\.[^.]*$/, '') : 'orvaly_output') + '.wav';
  ui.download.disabled = true;
  ui.progress.value = 0;
  ui.renderStatus.textContent = `Rendering ${name}…`;
  try {
    const { wav, seconds, frames } = await renderWav(song, setUp);
    const audioSeconds = frames / FRAMES_PER_SECOND;
    ui.renderStatus.textContent = `${name}: ${minutesSeconds(frames)} rendered in ` +
      `${seconds.toFixed(2)} s (${(audioSeconds / seconds).toFixed(1)}× real time)`;
    ui.renderStatus.dataset.seconds = String(seconds);
    ui.renderStatus.dataset.frames = String(frames);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([wav], { type: 'audio/wav' }));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  } catch (error) {
    ui.renderStatus.textContent = '';
    showProblem(`The WAV file ${name} could not be made.`, error.message);
  } finally {
    ui.download.disabled = false;
  }
}

// The picture of the song's tracks: one row per instrument, its notes as
// bars (higher notes higher in the row), drawn once per song into
// `lanesImage`; each animation frame copies it, marks the place playing
// and lights the notes that sound.
const LANE_PIXELS = 14;  // CSS pixels per row, as .lanes li in style.css
// An instrument stays lit this long after a note's release, so that a
// drum stroke of a few milliseconds shows.
const GLOW_FRAMES = 0.25 * FRAMES_PER_SECOND;
// The notes before the place that are looked at for one still held.
const HELD_LOOKBACK = 64;
let lanesImage = null;

function laneColor(track, lightness = 62) {
  return `hsl(${(200 + track * 33) % 360}, 70%, ${lightness}%)`;
}

function showLanes() {
  ui.lanes.replaceChildren(...state.lanes.map((lane) => {
    const item = document.createElement('li');
    item.textContent = lane.name;
    item.title = `${lane.name}: ${lane.start.length} notes`;
    item.dataset.notes = String(lane.start.length);
    item.style.setProperty('--lane-color', laneColor(lane.track));
    return item;
  }));
  drawLanesImage();
}

function noteRow(lane) {
  let low = 255;
  let high = 0;
  for (const note of lane.note) {
    low = Math.min(low, note);
    high = Math.max(high, note);
  }
  return { low, high };
}

function drawLanesImage() {
  const canvas = ui.tracks;
  const scale = window.devicePixelRatio || 1;
  const rows = Math.max(1, state.lanes.length);
  canvas.style.height = `${rows * LANE_PIXELS}px`;
  canvas.width = Math.max(1, Math.round(canvas.clientWidth * scale));
  canvas.height = Math.round(rows * LANE_PIXELS * scale);
  lanesImage = document.createElement('canvas');
  lanesImage.width = canvas.width;
  lanesImage.height = canvas.height;
  const g = lanesImage.getContext('2d');
  const rowHeight = LANE_PIXELS * scale;
  const framesToX = canvas.width / Math.max(1, state.songFrames);
  state.lanes.forEach((lane, row) => {
    const top = row * rowHeight;
    if (row % 2 === 1) {
      g.fillStyle = '#0b0e13';
      g.fillRect(0, top, canvas.width, rowHeight);
    }
    const { low, high } = noteRow(lane);
    const inner = rowHeight - 2 * scale;
    const barHeight = Math.max(scale, Math.min(3 * scale, inner / (high - low + 1)));
    lane.y = new Float32Array(lane.note.length);
    lane.barHeight = barHeight;
    g.fillStyle = laneColor(lane.track, 50);
    for (let i = 0; i < lane.note.length; ++i) {
      const place = high === low ? 0.5 : (high - lane.note[i]) / (high - low);
      lane.y[i] = top + scale + place * (inner - barHeight);
      g.globalAlpha = 0.4 + 0.6 * (lane.velocity[i] / 127);
      const x = lane.start[i] * framesToX;
      g.fillRect(x, lane.y[i], Math.max(scale, (lane.end[i] - lane.start[i]) * framesToX),
                 barHeight);
    }
    g.globalAlpha = 1;
  });
}

// The last note of `lane` that starts at or before `frame`, or -1.
function lastStarted(lane, frame) {
  let low = 0;
  let high = lane.start.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (lane.start[middle] <= frame) low = middle + 1;
    else high = middle;
  }
  return low - 1;
}

function drawTracks(frame, sounding) {
  const canvas = ui.tracks;
  if (!lanesImage) return;
  const g = canvas.getContext('2d');
  g.clearRect(0, 0, canvas.width, canvas.height);
  g.drawImage(lanesImage, 0, 0);
  const scale = window.devicePixelRatio || 1;
  const framesToX = canvas.width / Math.max(1, state.songFrames);
  const rowHeight = LANE_PIXELS * scale;
  state.lanes.forEach((lane, row) => {
    let level = 0;
    if (sounding) {
      const last = lastStarted(lane, frame);
      g.fillStyle = laneColor(lane.track, 85);
      for (let i = last; i >= 0 && i > last - HELD_LOOKBACK; --i) {
        if (lane.end[i] > frame) {
          level = 1;
          const x = lane.start[i] * framesToX;
          g.fillRect(x, lane.y[i] - scale / 2,
                     Math.max(scale, (lane.end[i] - lane.start[i]) * framesToX),
                     lane.barHeight + scale);
        } else {
          level = Math.max(level, 1 - (frame - lane.end[i]) / GLOW_FRAMES);
        }
      }
    }
    if (level > 0) {
      g.fillStyle = laneColor(lane.track, 60);
      g.globalAlpha = 0.18 * level;
      g.fillRect(0, row * rowHeight, canvas.width, rowHeight);
      g.globalAlpha = 1;
    }
    const item = ui.lanes.children[row];
    if (item) item.classList.toggle('sounding', level > 0.3);
  });
  const x = Math.round(frame * framesToX);
  g.fillStyle = '#ffffff';
  g.fillRect(x - scale / 2, 0, scale, canvas.height);
}

// The level meter (peak of the last analyser window, in dBFS from -60)
// and the spectrogram, one column per animation frame, scrolling left;
// both at rest (empty) whenever nothing plays.
const timeData = new Float32Array(2048);
const frequencyData = new Uint8Array(1024);

function restVisuals(clearSpectrogram) {
  ui.meter.getContext('2d').clearRect(0, 0, ui.meter.width, ui.meter.height);
  if (clearSpectrogram) {
    ui.spectrogram.getContext('2d').clearRect(0, 0, ui.spectrogram.width, ui.spectrogram.height);
  }
  for (const item of ui.lanes.children) item.classList.remove('sounding');
}

function drawMeter() {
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
}

function drawSpectrogram() {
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

function draw() {
  requestAnimationFrame(draw);
  const frame = positionFrames();
  if (!state.dragging) {
    const seconds = Math.floor(frame / FRAMES_PER_SECOND);
    if (Number(ui.seek.value) !== seconds) ui.seek.value = String(seconds);
    showSlider(frame);
  }
  const sounding = state.mode === 'playing' && !state.seeking;
  drawTracks(frame, sounding);
  if (sounding && state.analyser) {
    drawMeter();
    drawSpectrogram();
  }
}

function sliderHandlers() {
  // While the thumb is held, the slider shows where it would go; the seek
  // happens on release ('change'), and then the thumb follows the music
  // again, focused or not.
  ui.seek.addEventListener('pointerdown', () => { state.dragging = true; });
  const release = () => { state.dragging = false; };
  window.addEventListener('pointerup', release);
  window.addEventListener('pointercancel', release);
  ui.seek.addEventListener('input', () => showSlider(sliderFrame()));
  ui.seek.addEventListener('change', () => {
    state.dragging = false;
    const frame = sliderFrame();
    const request = ++state.seekRequests;
    state.requestedFrame = frame;
    showSlider(frame);
    enqueue(() => seekTo(frame).finally(() => {
      if (request === state.seekRequests) state.requestedFrame = null;
    }));
  });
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

// Space plays and pauses wherever the focus is not on a control that takes
// Space itself (the sliders do not).
function keyHandlers() {
  document.addEventListener('keydown', (event) => {
    if (event.key !== ' ' || event.repeat || event.ctrlKey || event.altKey || event.metaKey) return;
    const target = event.target;
    if (target.type !== 'range' && target.closest('button, input, select, textarea, a, label')) return;
    event.preventDefault();
    togglePlay();
  });
}

function togglePlay() {
  enqueue(() => (state.mode === 'playing' ? pause() : play()));
}

async function main() {
  const response = await fetch('orvaly-web.wasm');
  if (!response.ok) throw new Error(`orvaly-web.wasm: ${response.status} ${response.statusText}`);
  state.wasm = await response.arrayBuffer();
  state.checker = await instantiateEngine(state.wasm);
  state.songFrames = state.checker.songFrames();
  state.lanes = state.checker.tracks();
  ui.setUp.value = state.setUp;
  showSongInfo(null);
  showLength();
  showLanes();
  ui.play.addEventListener('click', togglePlay);
  ui.stop.addEventListener('click', () => enqueue(stop));
  ui.volume.addEventListener('input', setVolume);
  ui.download.addEventListener('click', download);
  ui.builtIn.addEventListener('click', builtIn);
  ui.setUp.addEventListener('change', chooseSetUp);
  window.addEventListener('resize', drawLanesImage);
  sliderHandlers();
  dropHandlers();
  keyHandlers();
  setMode('stopped');
  ui.play.disabled = false;
  ui.stop.disabled = false;
  ui.seek.disabled = false;
  ui.download.disabled = false;
  ui.setUp.disabled = false;
  ui.status.textContent = 'Ready.';
  requestAnimationFrame(draw);
  document.body.dataset.readyMs = String(performance.now());
  document.body.dataset.ready = 'true';
}

// For the page's tests: the frames the worklet played first, from the start
// or from the place last sought ({frame, floats}); the context's clock; the
// volume's gain.
window.orvalyProbe = () => new Promise((resolve) => {
  probeWaiters.push(resolve);
  state.node.port.postMessage({ type: 'probe' });
});
window.orvalyContextTime = () => (state.context ? state.context.currentTime : -1);
window.orvalyGain = () => (state.gain ? state.gain.gain.value : -1);

main().catch((error) => {
  ui.status.textContent = '';
  showProblem('The player could not start in this browser.', error.message);
  console.error(error);
});
