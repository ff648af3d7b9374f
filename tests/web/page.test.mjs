// The page in a real headless Chromium, served as any static host would
// serve it, used as a visitor uses it (mouse, keyboard, a phone's screen,
// the accessibility tree): it loads cleanly, its worker's WAV files are
// orvaly-render's, the audio worklet plays the song as the native render
// has it, from the start and from any place sought, whatever the visitor
// does meanwhile, and a broken file is explained.
//
// Environment: ORVALY_WEB_SITE (the static folder), ORVALY_NATIVE_BIN (the
// native build's programs folder), ORVALY_GOLDEN (the song's WAV digest
// file); ORVALY_CHROMIUM (default /usr/bin/chromium) and
// ORVALY_WEB_SCREENSHOTS (a folder for the page's screenshots, desktop and
// phone, at rest and playing) optionally.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this through ctest (build/web)`);
  return value;
}
const site = required('ORVALY_WEB_SITE');
const nativeBin = required('ORVALY_NATIVE_BIN');
const golden = readFileSync(required('ORVALY_GOLDEN'), 'utf8').split(/\s/)[0];
const executablePath = process.env.ORVALY_CHROMIUM || '/usr/bin/chromium';
const screenshots = process.env.ORVALY_WEB_SCREENSHOTS;
const nativeRender = path.join(nativeBin, 'orvaly-render');
const nativeMidi = path.join(nativeBin, 'orvaly-midi');
const smallHours = fileURLToPath(new URL('../../examples/small_hours.mid', import.meta.url));
for (const file of [path.join(site, 'index.html'), executablePath, nativeRender, nativeMidi]) {
  if (!existsSync(file)) throw new Error(`missing ${file}: build it first (make web, make build)`);
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const work = mkdtempSync(path.join(tmpdir(), 'orvaly-web-test-'));
const FRAMES_PER_SECOND = 44100;
const SONG_LENGTH = '2:34';

let server;
let browser;
let origin;

before(async () => {
  // Python's static server, as `make serve-web` runs it, on a free port.
  server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1',
                             '--directory', site], { stdio: ['ignore', 'pipe', 'ignore'] });
  origin = await new Promise((resolve, reject) => {
    server.stdout.on('data', (chunk) => {
      const port = /port (\d+)/.exec(String(chunk));
      if (port) resolve(`http://127.0.0.1:${port[1]}`);
    });
    server.on('exit', (code) => reject(new Error(`the static server exited with ${code}`)));
  });
  browser = await chromium.launch({
    executablePath,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--autoplay-policy=no-user-gesture-required'],
  });
});

after(async () => {
  await browser?.close();
  server?.kill();
  rmSync(work, { recursive: true, force: true });
});

// A fresh page, ready, with every console error and uncaught exception
// collected; `options` are the browser context's (a phone's viewport).
async function openPage(options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${origin}/`);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  return { page, context, errors, close: () => context.close() };
}

const text = (page, selector) => page.textContent(selector);
const mode = (page) => page.getAttribute('body', 'data-mode');
const waitForMode = (page, wanted, timeout = 10000) =>
  page.waitForSelector(`body[data-mode="${wanted}"]`, { timeout });
const contextTime = (page) => page.evaluate(() => window.orvalyContextTime());
// The position the page shows, in seconds.
async function shownSeconds(page) {
  const [minutes, seconds] = (await text(page, '#position')).split(':').map(Number);
  return 60 * minutes + seconds;
}
// Waits until the position shown has moved on past `seconds`: the song
// plays from there.
function waitForPlayingPast(page, seconds, timeout = 30000) {
  return page.waitForFunction((limit) => {
    const [m, s] = document.getElementById('position').textContent.split(':').map(Number);
    return document.body.dataset.mode === 'playing' && 60 * m + s > limit;
  }, seconds, { timeout });
}
// Sets the slider as a released drag does: one 'change' at the place.
function dropThumbAt(page, seconds) {
  return page.$eval('#seek', (slider, value) => {
    slider.value = String(value);
    slider.dispatchEvent(new Event('input'));
    slider.dispatchEvent(new Event('change'));
  }, seconds);
}

// Clicks "Download WAV" and returns the saved file's bytes with the
// page's render time.
async function downloadWav(page, whileRendering = async () => {}) {
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 120000 }),
    page.click('#download').then(whileRendering),
  ]);
  const file = path.join(work, download.suggestedFilename());
  await download.saveAs(file);
  const seconds = Number(await page.getAttribute('#render-status', 'data-seconds'));
  const frames = Number(await page.getAttribute('#render-status', 'data-frames'));
  return { bytes: readFileSync(file), name: download.suggestedFilename(), seconds, frames };
}

// The native render's floats, the 32-bit float WAV file of the whole song
// (its 58-byte header, then the floats bit for bit); `options` choose
// another song or set-up (--song, --setup).
const nativeFloats = new Map();
function nativeSong(options = []) {
  const key = options.join(' ');
  if (!nativeFloats.has(key)) {
    const file = path.join(work, `song_f32_${nativeFloats.size}.wav`);
    execFileSync(nativeRender, ['--quiet', '--format', 'f32', ...options, '-o', file]);
    const bytes = readFileSync(file);
    nativeFloats.set(key, new Uint32Array(bytes.buffer.slice(bytes.byteOffset + 58,
                                                             bytes.byteOffset + bytes.length)));
  }
  return nativeFloats.get(key);
}

// The worklet's first 8192 frames from the start or the place last sought
// must be the native render's there, bit for bit (with orvaly-render's
// `options`); returns that place.
async function expectNativeFrames(page, frame, options = []) {
  const probe = await page.evaluate(async () => {
    const { frame: at, floats } = await window.orvalyProbe();
    return { at, floats: Array.from(floats) };
  });
  if (frame !== null) assert.equal(probe.at, frame, 'the worklet plays from another place');
  const played = new Uint32Array(new Float32Array(probe.floats).buffer);
  assert.equal(played.length, 2 * 8192, 'the worklet kept fewer frames than it played');
  const expected = nativeSong(options).subarray(2 * probe.at, 2 * probe.at + played.length);
  const first = played.findIndex((bits, i) => bits !== expected[i]);
  assert.equal(first, -1, `float ${first} from frame ${probe.at} differs: ${played[first]} ` +
                          `against ${expected[first]}`);
  assert.ok(played.some((bits) => bits !== 0), 'the worklet played silence');
  return probe.at;
}

// After the song plays from the start: the clock runs, the position moves
// on from 0:00 and the sound is the native render's first frames.
async function expectPlayingFromStart(page) {
  await waitForMode(page, 'playing');
  const before = await contextTime(page);
  await waitForPlayingPast(page, 1, 10000);
  assert.ok(await contextTime(page) > before, 'the clock stands still');
  await expectNativeFrames(page, 0);
  // No answer of a seek given up takes over later.
  await page.waitForTimeout(1500);
  assert.ok(await shownSeconds(page) < 10, `the position jumped to ${await text(page, '#position')}`);
}

// orvaly-midi's reading of a MIDI file (`info`, on the set-up named or the
// one the file calls for): the set-up, and the per-instrument note counts
// of the "import:" line.
function nativeInfo(midiFile, setUp = '') {
  const info = spawnSync(nativeMidi, ['info', midiFile, ...(setUp ? ['--setup', setUp] : [])],
                         { encoding: 'utf8' });
  assert.equal(info.status, 0, info.stderr);
  const line = /(\d+) notes: ([^;\n]*)/.exec(info.stdout + info.stderr);
  return {
    setUp: /^set-up: (\S+)$/m.exec(info.stdout + info.stderr)[1],
    notes: Object.fromEntries(line[2].split(', ').map((entry) => {
      const at = entry.lastIndexOf(' ');
      return [entry.slice(0, at), Number(entry.slice(at + 1))];
    })),
  };
}
const nativeNoteCounts = (midiFile) => nativeInfo(midiFile).notes;
const pageNoteCounts = (page) => page.$$eval('#lanes li', (items) =>
  Object.fromEntries(items.map((item) => [item.textContent, Number(item.dataset.notes)])));
const litInstruments = (page) => page.$$eval('#lanes li.sounding', (items) =>
  items.map((item) => item.textContent));
// The instruments lit at any moment over `milliseconds`.
async function litDuring(page, milliseconds) {
  const lit = new Set();
  for (const started = Date.now(); Date.now() - started < milliseconds;) {
    for (const name of await litInstruments(page)) lit.add(name);
    await page.waitForTimeout(50);
  }
  return lit;
}
// Whether a canvas holds anything but its cleared, transparent pixels.
const canvasDrawn = (page, selector) => page.$eval(selector, (canvas) => {
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  return pixels.some((value) => value !== 0);
});

describe('the page', () => {
  test('loads with no console error, says what it is and shows the song\'s length', async (t) => {
    const { page, errors, close } = await openPage();
    assert.equal(await text(page, '#length'), SONG_LENGTH);
    assert.equal(await text(page, '#error'), '');
    assert.match(await text(page, '.intro'), /orvaly is a small software synthesizer.*“Sorimel”/s);
    assert.equal(await text(page, '#song-name'), '“Sorimel”, the built-in song');
    assert.equal(await text(page, '#now-state'), 'Ready to play');
    assert.deepEqual(errors, []);

    // What a first visit costs: until the page takes input, and in bytes.
    const load = await page.evaluate(() => ({
      ready: Number(document.body.dataset.readyMs),
      bytes: performance.getEntriesByType('navigation').concat(
        performance.getEntriesByType('resource')).reduce((sum, e) => sum + e.transferSize, 0),
    }));
    t.diagnostic(`time to interactive ${load.ready.toFixed(0)} ms, ` +
                 `${(load.bytes / 1000).toFixed(0)} kB downloaded`);
    await close();
  });

  test('renders the built-in song in its worker to the golden WAV file', async (t) => {
    const { page, errors, close } = await openPage();
    const wav = await downloadWav(page);
    assert.equal(wav.name, 'orvaly_output.wav');
    assert.equal(sha256(wav.bytes), golden);
    assert.equal(await page.getAttribute('#progress', 'value'), '1');
    assert.deepEqual(errors, []);

    // The speed beside the native program's, one thread each, in one run.
    const started = performance.now();
    execFileSync(nativeRender, ['--quiet', '--threads', '1', '-o', '/dev/null']);
    const nativeSeconds = (performance.now() - started) / 1000;
    const audio = wav.frames / FRAMES_PER_SECOND;
    t.diagnostic(`page (Chromium worker, one thread): ${wav.seconds.toFixed(2)} s, ` +
                 `${(audio / wav.seconds).toFixed(1)}x real time; native orvaly-render ` +
                 `--threads 1 (whole program): ${nativeSeconds.toFixed(2)} s, ` +
                 `${(audio / nativeSeconds).toFixed(1)}x real time`);
    await close();
  });

  test('plays small_hours.mid as orvaly-render does, with the import\'s summary', async () => {
    const { page, errors, close } = await openPage();
    await page.setInputFiles('#file', smallHours);
    await page.waitForFunction(() => document.getElementById('summary').textContent !== '');
    const native = path.join(work, 'small_hours_native.wav');
    execFileSync(nativeRender, ['--quiet', '--song', smallHours, '-o', native]);
    // orvaly-midi's own summary line for the same file, without the
    // program's name: the detail below the page's words.
    const imported = spawnSync(nativeMidi, ['import', 'small_hours.mid', '-o',
                                            path.join(work, 'x.song')],
                               { cwd: path.dirname(smallHours), encoding: 'utf8' });
    assert.equal(imported.status, 0, imported.stderr);
    assert.equal(await text(page, '#summary .detail'),
                 imported.stderr.split('\n')[0].replace(/^orvaly-midi: /, ''));
    assert.equal(await text(page, '#song-name'), 'small_hours.mid');
    // The picture has a row for each instrument the import gave notes.
    assert.deepEqual(await pageNoteCounts(page), nativeNoteCounts(smallHours));
    const wav = await downloadWav(page);
    assert.equal(wav.name, 'small_hours.wav');
    assert.equal(sha256(wav.bytes), sha256(readFileSync(native)));
    assert.deepEqual(errors, []);
    await close();
  });

  test('explains a malformed file in words, with the programs\' reason below, and keeps the song', async () => {
    // Each with the native command that reads it as the page does, whose
    // first line of error the page shows as its detail.
    const cases = [
      // A track chunk that runs past the end of the file.
      { name: 'broken.mid', words: /“broken.mid” is a MIDI file that is damaged/,
        native: [nativeMidi, 'info'],
        bytes: Buffer.from('MThd\x00\x00\x00\x06\x00\x01\x00\x02\x00\x60MTrk\x00\x00\x10\x00\x90',
                           'latin1') },
      // A song stream cut short in its header.
      { name: 'short.song', words: /“short.song” is neither a MIDI file nor an orvaly song file/,
        native: [nativeMidi, 'export', '-o', '/dev/null'], bytes: Buffer.from([0xaa, 0x00, 0x05]) },
      // Text, told by its first bytes.
      { name: 'notes.txt', words: /“notes.txt” is not a MIDI file or an orvaly song file/,
        native: [nativeRender, '-o', '/dev/null', '--song'],
        bytes: Buffer.from('just some words\n') },
    ];
    const { page, errors, close } = await openPage();
    for (const { name, words, native: [program, ...options], bytes } of cases) {
      writeFileSync(path.join(work, name), bytes);
      const run = spawnSync(program, [...options, name], { cwd: work, encoding: 'utf8' });
      assert.notEqual(run.status, 0, `${path.basename(program)} took ${name}`);
      const expected = run.stderr.split('\n')[0].replace(`${path.basename(program)}: `, '');
      await page.setInputFiles('#file', { name, mimeType: 'application/octet-stream', buffer: bytes });
      await page.waitForFunction(() => document.getElementById('error').textContent !== '');
      assert.match(await text(page, '#error p:first-child'), words, name);
      assert.match(await text(page, '#error p:first-child'), /“Sorimel” stays loaded\.$/, name);
      assert.equal(await text(page, '#error .detail'), expected, name);
      assert.doesNotMatch(await text(page, 'main'), /orvaly-(midi|render):/, name);
      assert.equal(await text(page, '#length'), SONG_LENGTH, `${name} replaced the song`);
      await page.click('#built-in');
      assert.equal(await text(page, '#error'), '');
    }
    assert.deepEqual(errors, []);
    await close();
  });

  test('plays in real time through the worklet: the first frames are the native render\'s', async () => {
    const { page, errors, close } = await openPage();
    await page.click('#play');
    await page.waitForFunction(() => window.orvalyContextTime() > 0.05, null, { timeout: 10000 });
    const startTime = await contextTime(page);
    await page.waitForTimeout(2000);
    const endTime = await contextTime(page);
    assert.ok(endTime - startTime > 1.5, `the context's time went from ${startTime} to ${endTime}`);
    assert.notEqual(await text(page, '#position'), '0:00');
    assert.equal(await text(page, '#now-state'), 'Now playing');

    await expectNativeFrames(page, 0);

    // The same button pauses; the clock stops.
    await page.click('#play');
    await waitForMode(page, 'paused');
    const paused = await contextTime(page);
    await page.waitForTimeout(300);
    assert.equal(await contextTime(page), paused);

    // Seeking renders from the start up to the place, then plays on from it;
    // stop goes back to the start.
    await page.click('#play');
    await dropThumbAt(page, 20);
    // The position holds at 0:20 while the seek renders; 0:21 means it plays.
    await waitForPlayingPast(page, 20);
    // The worklet plays on from the worker's render exactly as the song goes.
    assert.equal(await expectNativeFrames(page, null), 20 * FRAMES_PER_SECOND);
    // Stop suspends the context first, so the position shows 0:00 a moment
    // after the click.
    await page.click('#stop');
    await page.waitForFunction(
      () => document.getElementById('position').textContent === '0:00', null, { timeout: 5000 });
    assert.deepEqual(errors, []);
    await close();
  });
});

describe('the picture of the song', () => {
  test('has the built-in song\'s notes, instrument by instrument, as orvaly-midi counts them', async () => {
    const exported = path.join(work, 'built_in.mid');
    execFileSync(nativeMidi, ['export', '-o', exported], { stdio: 'ignore' });
    const { page, errors, close } = await openPage();
    assert.deepEqual(await pageNoteCounts(page), nativeNoteCounts(exported));
    assert.deepEqual(errors, []);
    await close();
  });

  test('lights the instruments that sound, and rests with the meter and spectrogram when stopped', async () => {
    const { page, errors, close } = await openPage();
    assert.deepEqual(await litInstruments(page), []);
    // The song opens with hats, plucks and sub-bass alone; the snare and
    // kick come in at bar 6 (0:08).
    await page.click('#play');
    await waitForPlayingPast(page, 0);
    const opening = await litDuring(page, 1500);
    assert.ok(opening.has('hats'), `lit at the start: ${[...opening]}`);
    for (const name of opening) assert.ok(['hats', 'plucks', 'sub-bass'].includes(name), name);
    assert.ok(await canvasDrawn(page, '#meter'), 'the meter shows nothing while the song plays');
    assert.ok(await canvasDrawn(page, '#spectrogram'), 'the spectrogram shows nothing');

    // At 1:30 the chords play; the sub-bass ended at bar 57 (1:20).
    await dropThumbAt(page, 90);
    await waitForPlayingPast(page, 90);
    const later = await litDuring(page, 1500);
    assert.ok(later.has('chords'), `lit at 1:30: ${[...later]}`);
    assert.ok(!later.has('sub-bass'), `lit at 1:30: ${[...later]}`);

    await page.click('#stop');
    await waitForMode(page, 'stopped');
    await page.waitForTimeout(200);
    assert.deepEqual(await litInstruments(page), []);
    assert.ok(!await canvasDrawn(page, '#meter'), 'the meter stays lit after Stop');
    assert.ok(!await canvasDrawn(page, '#spectrogram'), 'the spectrogram stays after Stop');
    assert.equal(await text(page, '#now-state'), 'Ready to play');
    assert.deepEqual(errors, []);
    await close();
  });
});

describe('the choice of set-up', () => {
  const inUse = (page) => page.getAttribute('#setup-in-use', 'data-set-up');
  const laneRows = (page) => page.$$eval('#lanes li',
    (items) => items.map((item) => [item.textContent, Number(item.dataset.notes)]));
  // Chooses `choice` in the select (unless it is chosen) and waits for the
  // song to be read again for it: `setUp` in use, the player at the start.
  async function choose(page, choice, setUp) {
    if (await page.inputValue('#setup') !== choice) await page.selectOption('#setup', choice);
    await page.waitForFunction(
      (wanted) => document.getElementById('setup-in-use').dataset.setUp === wanted, setUp);
    await waitForMode(page, 'stopped');
  }
  // Plays from the start: the worklet's first frames must be orvaly-render's
  // with `options`.
  async function expectPlaysAsNative(page, options) {
    await page.click('#play');
    await waitForPlayingPast(page, 0);
    await expectNativeFrames(page, 0, options);
    await page.click('#stop');
    await waitForMode(page, 'stopped');
  }

  test('a MIDI file plays on the set-up chosen, under Automatic on the one orvaly-render picks', async () => {
    const { page, errors, close } = await openPage();
    assert.deepEqual(await page.$$eval('#setup option', (options) =>
      options.map((option) => [option.value, option.textContent])),
    [['', 'Automatic (by the file)'], ['song', 'Built-in song'], ['gm', 'General MIDI']]);
    assert.equal(await page.inputValue('#setup'), '');
    await page.setInputFiles('#file', smallHours);
    // Under Automatic, the set-up orvaly-midi reads the file on (General
    // MIDI: the file was not written by orvaly-midi export), and
    // orvaly-render's sound with no --setup; then each set-up by name. Each
    // choice reads the file again: the picture's instruments and the
    // summary follow.
    const automatic = nativeInfo(smallHours).setUp;
    assert.equal(automatic, 'gm');
    for (const { choice, setUp, options } of [
      { choice: '', setUp: automatic, options: ['--song', smallHours] },
      { choice: 'song', setUp: 'song', options: ['--song', smallHours, '--setup', 'song'] },
      { choice: 'gm', setUp: 'gm', options: ['--song', smallHours, '--setup', 'gm'] },
    ]) {
      await choose(page, choice, setUp);
      assert.equal(await text(page, '#song-name'), 'small_hours.mid', choice);
      assert.deepEqual(await pageNoteCounts(page), nativeInfo(smallHours, setUp).notes, choice);
      const imported = spawnSync(nativeMidi, ['import', 'small_hours.mid', '--setup', setUp, '-o',
                                              path.join(work, 'x.song')],
                                 { cwd: path.dirname(smallHours), encoding: 'utf8' });
      assert.equal(await text(page, '#summary .detail'),
                   imported.stderr.split('\n')[0].replace(/^orvaly-midi: /, ''), choice);
      await expectPlaysAsNative(page, options);
    }
    assert.deepEqual(errors, []);
    await close();
  });

  test('the built-in song plays on General MIDI when chosen, and on its own under Automatic', async () => {
    const { page, errors, close } = await openPage();
    assert.equal(await inUse(page), 'song');
    const own = await laneRows(page);
    await choose(page, 'gm', 'gm');
    // The same notes on the same tracks, which General MIDI names otherwise.
    const general = await laneRows(page);
    assert.deepEqual(general.map(([, notes]) => notes), own.map(([, notes]) => notes));
    assert.notDeepEqual(general.map(([name]) => name), own.map(([name]) => name));
    assert.equal(await text(page, '#song-name'), '“Sorimel”, the built-in song');
    await expectPlaysAsNative(page, ['--setup', 'gm']);
    // Back to the built-in song keeps the choice; Automatic brings its own.
    await page.click('#built-in');
    assert.equal(await inUse(page), 'gm');
    await choose(page, '', 'song');
    assert.deepEqual(await laneRows(page), own);
    await expectPlaysAsNative(page, []);
    assert.deepEqual(errors, []);
    await close();
  });
});

describe('every state has a way out', () => {
  const waysBack = [
    { name: 'Stop', act: async (page) => {
      await page.click('#stop');
      await waitForMode(page, 'stopped');
      await page.click('#play');
    } },
    { name: 'the slider back to 0 (Home)', act: async (page) => {
      await page.focus('#seek');
      await page.keyboard.press('Home');
    } },
  ];
  for (const { name, act } of waysBack) {
    test(`${name} while a seek renders: the song plays from the start`, async () => {
      const { page, errors, close } = await openPage();
      await page.click('#play');
      await waitForMode(page, 'playing');
      // Two minutes in: the worker takes a second or more to get there.
      await dropThumbAt(page, 120);
      await page.waitForFunction(
        () => document.getElementById('status').textContent.startsWith('Finding'));
      await act(page);
      await expectPlayingFromStart(page);
      assert.deepEqual(errors, []);
      await close();
    });
  }

  const toTheEnd = [
    { name: 'the End key', act: (page) => page.keyboard.press('End') },
    { name: 'ten PageUps', act: async (page) => {
      for (let i = 0; i < 10; ++i) await page.keyboard.press('PageUp');
    } },
    { name: 'the thumb dragged to the end', act: async (page) => {
      const box = await page.locator('#seek').boundingBox();
      const y = box.y + box.height / 2;
      await page.mouse.move(box.x + box.width / 2, y);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width + 40, y, { steps: 5 });
      await page.mouse.up();
    } },
  ];
  for (const { name, act } of toTheEnd) {
    test(`the slider at its end by ${name}: the song has ended, and Play starts it again`, async () => {
      const { page, errors, close } = await openPage();
      await page.click('#play');
      await waitForMode(page, 'playing');
      await page.focus('#seek');
      await act(page);
      await waitForMode(page, 'ended');
      assert.equal(await text(page, '#position'), SONG_LENGTH);
      assert.equal(await page.getAttribute('#seek', 'aria-valuetext'), `${SONG_LENGTH} of ${SONG_LENGTH}`);
      assert.equal(await text(page, '#play'), 'Play');
      assert.equal(await text(page, '#now-state'), 'Played to the end:');
      await page.click('#play');
      await expectPlayingFromStart(page);
      assert.deepEqual(errors, []);
      await close();
    });
  }

  test('a song played to its end: Play starts it again', async () => {
    const { page, errors, close } = await openPage();
    // small_hours.mid lasts 20 s; loading it stops the player.
    await page.setInputFiles('#file', smallHours);
    await page.waitForFunction(
      () => document.getElementById('song-name').textContent === 'small_hours.mid');
    await page.click('#play');
    await waitForMode(page, 'ended', 40000);
    assert.equal(await text(page, '#position'), '0:20');
    await page.click('#play');
    await waitForMode(page, 'playing');
    await waitForPlayingPast(page, 1, 10000);
    assert.ok(await shownSeconds(page) < 10, `the position is ${await text(page, '#position')}`);
    assert.deepEqual(errors, []);
    await close();
  });

  test('the thumb follows the music after a seek with the mouse', async () => {
    const { page, errors, close } = await openPage();
    await page.click('#play');
    await waitForMode(page, 'playing');
    const box = await page.locator('#seek').boundingBox();
    await page.mouse.click(box.x + box.width * 0.4, box.y + box.height / 2);
    const sought = Number(await page.$eval('#seek', (slider) => slider.value));
    assert.ok(sought > 40, `the click sought ${sought} s`);
    await waitForPlayingPast(page, sought);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'seek');
    const before = Number(await page.$eval('#seek', (slider) => slider.value));
    await page.waitForTimeout(2500);
    const later = Number(await page.$eval('#seek', (slider) => slider.value));
    assert.ok(later >= before + 2, `the thumb went from ${before} to ${later} in 2.5 s`);
    assert.equal(await page.getAttribute('#seek', 'aria-valuetext'),
                 `${await text(page, '#position')} of ${SONG_LENGTH}`);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a seek before the first Play: Play starts there', async () => {
    const { page, errors, close } = await openPage();
    await page.focus('#seek');
    await page.keyboard.press('PageUp');
    await page.keyboard.press('PageUp');
    const sought = Number(await page.$eval('#seek', (slider) => slider.value));
    assert.ok(sought > 20, `two PageUps sought ${sought} s`);
    await page.click('#play');
    await waitForPlayingPast(page, sought);
    assert.equal(await expectNativeFrames(page, null), sought * FRAMES_PER_SECOND);
    assert.deepEqual(errors, []);
    await close();
  });

  test('keys in quick succession: the last place plays, and earlier seeks\' workers end', async (t) => {
    const { page, errors, close } = await openPage();
    await page.click('#play');
    await waitForMode(page, 'playing');
    await page.focus('#seek');
    for (const key of ['PageUp', 'PageUp', 'PageUp', 'ArrowRight', 'ArrowRight', 'ArrowRight',
                       'ArrowRight', 'ArrowRight']) {
      await page.keyboard.press(key);
    }
    const pressed = Date.now();
    const sought = Number(await page.$eval('#seek', (slider) => slider.value));
    // A worker that renders for a seek given up would still run for a
    // second or more; those of the first seven are ended.
    const started = Date.now();
    while (page.workers().length > 1) {
      assert.ok(Date.now() - started < 1000, `${page.workers().length} workers still run`);
      await page.waitForTimeout(50);
    }
    await waitForPlayingPast(page, sought);
    t.diagnostic(`sound back at ${sought} s after ${Date.now() - pressed} ms`);
    assert.equal(await expectNativeFrames(page, null), sought * FRAMES_PER_SECOND);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a song chosen while Download WAV renders: the file is the song it started with', async () => {
    const { page, errors, close } = await openPage();
    const wav = await downloadWav(page, async () => {
      await page.waitForFunction(() => Number(document.getElementById('progress').value) > 0);
      await page.setInputFiles('#file', smallHours);
      await page.waitForFunction(
        () => document.getElementById('song-name').textContent === 'small_hours.mid');
    });
    assert.equal(wav.name, 'orvaly_output.wav');
    assert.equal(sha256(wav.bytes), golden);
    assert.equal(await text(page, '#length'), '0:20');
    assert.deepEqual(errors, []);
    await close();
  });

  test('by keyboard alone: a song loads through the file control, and Space plays and pauses', async () => {
    const { page, errors, close } = await openPage();
    const focused = () => page.evaluate(() => document.activeElement.id);
    async function tabTo(id, key = 'Tab') {
      for (let i = 0; i < 30 && await focused() !== id; ++i) await page.keyboard.press(key);
      assert.equal(await focused(), id, `Tab does not reach #${id}`);
    }
    // Listening first: the browser hands the chooser over only once told to.
    const chooser = page.waitForEvent('filechooser');
    await tabTo('file');
    await page.keyboard.press('Space');
    await (await chooser).setFiles(smallHours);
    await page.waitForFunction(
      () => document.getElementById('song-name').textContent === 'small_hours.mid');

    await tabTo('play', 'Shift+Tab');
    await page.keyboard.press('Space');
    await waitForMode(page, 'playing');
    assert.equal(await text(page, '#play'), 'Pause');
    await page.waitForFunction(() => window.orvalyContextTime() > 0.5);
    await page.keyboard.press('Space');
    await waitForMode(page, 'paused');
    assert.equal(await focused(), 'play', 'focus left the button');
    const paused = await contextTime(page);
    await page.waitForTimeout(300);
    assert.equal(await contextTime(page), paused);
    await page.keyboard.press('Space');
    await waitForMode(page, 'playing');
    // With the focus on no control, or on the slider, Space still plays
    // and pauses.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Space');
    await waitForMode(page, 'paused');
    await page.focus('#seek');
    await page.keyboard.press('Space');
    await waitForMode(page, 'playing');
    assert.deepEqual(errors, []);
    await close();
  });

  const viewports = [
    { name: 'desktop', viewport: { width: 1280, height: 800 } },
    { name: 'phone', viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true,
      hasTouch: true },
  ];
  for (const { name, ...options } of viewports) {
    test(`on a ${name} (${options.viewport.width} px) every control fits, with no sideways scroll`, async () => {
      const { page, errors, close } = await openPage(options);
      const width = options.viewport.width;
      async function expectFits(when) {
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= width,
                  `the page scrolls sideways ${when}`);
        for (const selector of ['#play', '#stop', '#position', '#seek', '#length', '#volume',
                                '#tracks', '#download', '#progress', '.file', '#built-in',
                                '#setup']) {
          const box = await page.locator(selector).boundingBox();
          assert.ok(box && box.x >= 0 && box.x + box.width <= width && box.width > 0,
                    `${selector} at ${JSON.stringify(box)} ${when}`);
        }
        const seek = await page.locator('#seek').boundingBox();
        assert.ok(seek.width >= Math.min(200, width / 2), `the slider is ${seek.width} px wide`);
      }
      await expectFits('at rest');
      if (screenshots) {
        mkdirSync(screenshots, { recursive: true });
        await page.screenshot({ path: path.join(screenshots, `${name}-rest.png`), fullPage: true });
      }
      await page.click('#play');
      await dropThumbAt(page, 40);
      await waitForPlayingPast(page, 42);
      await expectFits('while playing');
      if (screenshots) {
        await page.screenshot({ path: path.join(screenshots, `${name}-playing.png`), fullPage: true });
      }
      assert.deepEqual(errors, []);
      await close();
    });
  }

  test('the accessibility tree names every control and announces what changes', async () => {
    const { page, context, errors, close } = await openPage();
    const cdp = await context.newCDPSession(page);
    async function tree() {
      const { nodes } = await cdp.send('Accessibility.getFullAXTree');
      return nodes.filter((node) => !node.ignored).map((node) => ({
        role: node.role?.value,
        name: node.name?.value ?? '',
        properties: Object.fromEntries((node.properties ?? []).map((p) => [p.name, p.value.value])),
      }));
    }
    const nodes = await tree();
    const find = (role, name) => nodes.find((node) => node.role === role && node.name === name);
    for (const [role, name] of [
      ['button', 'Play'], ['button', 'Stop'], ['slider', 'Position in the song'],
      ['slider', 'Volume'], ['button', 'Choose a file…'], ['button', 'Back to “Sorimel”'],
      ['button', 'Download WAV'], ['progressbar', 'Rendering the WAV file'],
      ['combobox', 'Instruments'],
      ['image', 'Level meter: the loudness of what plays'],
      ['image', 'Spectrogram: which pitches sound, over the last seconds'],
      ['image', 'The song\'s notes over time, one row per instrument, with the place playing marked'],
    ]) {
      assert.ok(find(role, name), `no ${role} named "${name}"`);
    }
    // The status line, the import's summary and the render's speed are
    // polite live regions, the error an assertive one.
    const live = nodes.filter((node) => node.properties.live);
    assert.deepEqual(live.map((node) => `${node.role} ${node.properties.live}`).sort(),
                     ['alert assertive', 'status polite', 'status polite', 'status polite']);
    for (const id of ['status', 'summary', 'render-status']) {
      assert.equal(await page.getAttribute(`#${id}`, 'role'), 'status', id);
    }

    // The slider's value is a time. (This Chromium's DevTools tree reports
    // a range input's number as its value text; aria-valuetext is what a
    // screen reader reads.)
    await dropThumbAt(page, 20);
    await page.waitForFunction(() => document.body.dataset.mode === 'paused');
    assert.equal(await page.getAttribute('#seek', 'aria-valuetext'), `0:20 of ${SONG_LENGTH}`);
    assert.equal(await page.getAttribute('#volume', 'aria-valuetext'), '80 %');
    await page.focus('#volume');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.getAttribute('#volume', 'aria-valuetext'), '75 %');
    await page.click('#play');
    await waitForMode(page, 'playing');
    await page.waitForTimeout(300);
    assert.ok(Math.abs(await page.evaluate(() => window.orvalyGain()) - 0.75 ** 2) < 0.01,
              'the volume does not set the gain');
    assert.ok((await tree()).some((node) => node.role === 'button' && node.name === 'Pause'),
              'the playing button is not named Pause');
    assert.deepEqual(errors, []);
    await close();
  });
});
