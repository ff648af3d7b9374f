// The page in a real headless Chromium, served as any static host would
// serve it: it loads cleanly, its worker's WAV files are orvaly-render's,
// the audio worklet plays the song's first frames in real time, and a
// broken file shows orvaly-midi's error.
//
// Environment: ORVALY_WEB_SITE (the static folder), ORVALY_NATIVE_BIN (the
// native build's programs folder), ORVALY_GOLDEN (the song's WAV digest
// file); ORVALY_CHROMIUM (default /usr/bin/chromium) and
// ORVALY_WEB_SCREENSHOT (a PNG path: the page while playing) optionally.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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
const nativeRender = path.join(nativeBin, 'orvaly-render');
const nativeMidi = path.join(nativeBin, 'orvaly-midi');
const smallHours = fileURLToPath(new URL('../../examples/small_hours.mid', import.meta.url));
for (const file of [path.join(site, 'index.html'), executablePath, nativeRender, nativeMidi]) {
  if (!existsSync(file)) throw new Error(`missing ${file}: build it first (make web, make build)`);
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const work = mkdtempSync(path.join(tmpdir(), 'orvaly-web-test-'));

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
// collected.
async function openPage() {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${origin}/`);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  return { page, errors, close: () => context.close() };
}

// Clicks "Download WAV" and returns the saved file's bytes with the
// page's render time.
async function downloadWav(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 120000 }),
    page.click('#download'),
  ]);
  const file = path.join(work, download.suggestedFilename());
  await download.saveAs(file);
  const seconds = Number(await page.getAttribute('#render-status', 'data-seconds'));
  const frames = Number(await page.getAttribute('#render-status', 'data-frames'));
  return { bytes: readFileSync(file), name: download.suggestedFilename(), seconds, frames };
}

// The native render's floats, the 32-bit float WAV file of the song's
// first 30 s (its 58-byte header, then the floats bit for bit).
let nativeFloats;
function nativeStart() {
  if (!nativeFloats) {
    const file = path.join(work, 'start.wav');
    execFileSync(nativeRender, ['--quiet', '--format', 'f32', '--to', '30', '-o', file]);
    const bytes = readFileSync(file);
    nativeFloats = new Uint32Array(bytes.buffer.slice(bytes.byteOffset + 58,
                                                      bytes.byteOffset + bytes.length));
  }
  return nativeFloats;
}

// The worklet's first 8192 frames from the start or the place last sought
// must be the native render's there, bit for bit; returns that place.
async function expectNativeFrames(page, frame) {
  const probe = await page.evaluate(async () => {
    const { frame: at, floats } = await window.orvalyProbe();
    return { at, floats: Array.from(floats) };
  });
  if (frame !== null) assert.equal(probe.at, frame);
  const played = new Uint32Array(new Float32Array(probe.floats).buffer);
  assert.equal(played.length, 2 * 8192, 'the worklet kept fewer frames than it played');
  const expected = nativeStart().subarray(2 * probe.at, 2 * probe.at + played.length);
  const first = played.findIndex((bits, i) => bits !== expected[i]);
  assert.equal(first, -1, `float ${first} from frame ${probe.at} differs: ${played[first]} ` +
                          `against ${expected[first]}`);
  assert.ok(played.some((bits) => bits !== 0), 'the worklet played silence');
  return probe.at;
}

describe('the page', () => {
  test('loads with no console error and shows the song\'s length', async () => {
    const { page, errors, close } = await openPage();
    assert.equal(await page.textContent('#length'), '2:34');
    assert.equal(await page.textContent('#error'), '');
    assert.deepEqual(errors, []);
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
    execFileSync(nativeRender, ['--quiet', '--threads', '1', '-o', path.join(work, 'n.wav')]);
    const nativeSeconds = (performance.now() - started) / 1000;
    const audio = wav.frames / 44100;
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
    // orvaly-midi's own summary line for the same file.
    const imported = spawnSync(nativeMidi, ['import', 'small_hours.mid', '-o',
                                            path.join(work, 'x.song')],
                               { cwd: path.dirname(smallHours), encoding: 'utf8' });
    assert.equal(imported.status, 0, imported.stderr);
    assert.equal(await page.textContent('#summary'), imported.stderr.split('\n')[0]);
    assert.equal(await page.textContent('#song-name'), 'small_hours.mid');
    const wav = await downloadWav(page);
    assert.equal(wav.name, 'small_hours.wav');
    assert.equal(sha256(wav.bytes), sha256(readFileSync(native)));
    assert.deepEqual(errors, []);
    await close();
  });

  test('shows a malformed file\'s error as orvaly-midi words it, and keeps the song', async () => {
    const cases = [
      // A track chunk that runs past the end of the file.
      { name: 'broken.mid',
        bytes: Buffer.from('MThd\x00\x00\x00\x06\x00\x01\x00\x02\x00\x60MTrk\x00\x00\x10\x00\x90',
                           'latin1') },
      // A song stream cut short in its header.
      { name: 'short.song', bytes: Buffer.from([0xaa, 0x00, 0x05]) },
    ];
    const { page, errors, close } = await openPage();
    for (const { name, bytes } of cases) {
      writeFileSync(path.join(work, name), bytes);
      let expected = '';
      try {
        // `info` reads MIDI files only; a song stream is checked by export.
        const command = name.endsWith('.mid') ? ['info', name] : ['export', name, '-o', '/dev/null'];
        execFileSync(nativeMidi, command, { cwd: work, stdio: ['ignore', 'ignore', 'pipe'] });
      } catch (error) {
        expected = String(error.stderr).split('\n')[0];
      }
      assert.notEqual(expected, '', `orvaly-midi took ${name}`);
      await page.setInputFiles('#file', { name, mimeType: 'application/octet-stream', buffer: bytes });
      await page.waitForFunction(() => document.getElementById('error').textContent !== '');
      assert.equal(await page.textContent('#error'), expected, name);
      assert.equal(await page.textContent('#length'), '2:34', `${name} replaced the song`);
      await page.click('#built-in');
    }
    assert.deepEqual(errors, []);
    await close();
  });

  test('plays in real time through the worklet: the first frames are the native render\'s', async () => {
    const { page, errors, close } = await openPage();
    await page.click('#play');
    await page.waitForFunction(() => window.orvalyContextTime() > 0.05, null, { timeout: 10000 });
    const startTime = await page.evaluate(() => window.orvalyContextTime());
    await page.waitForTimeout(2000);
    const endTime = await page.evaluate(() => window.orvalyContextTime());
    assert.ok(endTime - startTime > 1.5, `the context's time went from ${startTime} to ${endTime}`);
    assert.notEqual(await page.textContent('#position'), '0:00');
    const screenshot = process.env.ORVALY_WEB_SCREENSHOT;
    if (screenshot) await page.screenshot({ path: screenshot });

    await expectNativeFrames(page, 0);

    await page.click('#pause');
    const paused = await page.evaluate(() => window.orvalyContextTime());
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.orvalyContextTime()), paused);

    // Seeking renders from the start up to the place, then plays on from it;
    // stop goes back to the start.
    await page.click('#play');
    await page.$eval('#seek', (slider) => {
      slider.value = String(Math.round((20 / 154.6) * 1000));  // 0:20 of 2:34.6
      slider.dispatchEvent(new Event('change'));
    });
    // The position holds at 0:20 while the seek renders; 0:21 means it plays.
    await page.waitForFunction(
      () => /^0:2[1-9]$/.test(document.getElementById('position').textContent), null,
      { timeout: 30000 });
    // The worklet plays on from the worker's render exactly as the song goes.
    const sought = await expectNativeFrames(page, null);
    assert.ok(Math.abs(sought - 20 * 44100) < 44100, `sought frame ${sought}, not near 0:20`);
    // Stop suspends the context first, so the position shows 0:00 a moment
    // after the click.
    await page.click('#stop');
    await page.waitForFunction(
      () => document.getElementById('position').textContent === '0:00', null, { timeout: 5000 });
    assert.deepEqual(errors, []);
    await close();
  });
});
