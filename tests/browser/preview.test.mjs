// The browser preview of the de-esser face: the worklet runs on the page's own sounds, its reports move the meters
// and the marsh, bypass is a lined-up copy of the input, and the sound menu, file input, live input and monitor behave.
// Chromium runs with autoplay allowed and a fake microphone that needs no permission prompt.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openSession, closeSession } from './browser.mjs';
import { openFace } from './face.mjs';
import { LITE_RECORD } from '../js/helpers/settings.mjs';

const MEDIA_FLAGS = ['--autoplay-policy=no-user-gesture-required', '--use-fake-ui-for-media-stream',
  '--use-fake-device-for-media-stream'];

let server;
let browser;

before(async () => ({ server, browser } = await openSession(MEDIA_FLAGS)));
after(() => closeSession({ server, browser }));

const open = (query = '') => openFace(browser, server.url + query);
const status = (page) => page.locator('#liteStatus').textContent();
const playing = (page) => page.evaluate(() => ZuzovLite.preview.playing);
const meterHeight = (page, id) => page.evaluate((m) => parseFloat(document.querySelector(`#${m} i`)?.style.height || '0'), id);

// A 16-bit PCM WAV of a quiet 1 kHz tone.
function wav(seconds = 0.5, rate = 48000) {
  const n = Math.round(seconds * rate);
  const b = Buffer.alloc(44 + 2 * n);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + 2 * n, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(2 * rate, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(2 * n, 40);
  for (let i = 0; i < n; i++) b.writeInt16LE(Math.round(8000 * Math.sin(2 * Math.PI * 1000 * i / rate)), 44 + 2 * i);
  return b;
}

test('?autoplay runs the worklet on the voice; its reports move the In, Hush and Out meters and the marsh', async () => {
  const { context, page, errors } = await open('?autoplay');
  await page.waitForFunction(() => ZuzovLite.preview.playing);
  const rate = await page.evaluate(() => ZuzovLite.preview.ctx.sampleRate);
  assert.equal(await status(page), `Whisper (voice) \u00b7 ${(rate / 1000).toFixed(1)} kHz`);
  assert.equal(await page.locator('#play').textContent(), 'Stop');
  assert.ok(await page.locator('#play').evaluate((b) => b.classList.contains('on')));

  // A "meter" message per 512 samples: the second of sound they span is counted by the audio clock, which runs
  // only as fast as the machine renders it, not by the wall's.
  const meters = await page.evaluate(() => new Promise((done, fail) => {
    const { ctx, node } = ZuzovLite.preview;
    setTimeout(() => fail(new Error('no second of "meter" messages within 60 s')), 60000);
    const got = [];
    let from = null;
    node.port.addEventListener('message', (e) => {
      if (e.data.type !== 'meter') return;
      if (from === null) from = ctx.currentTime;
      got.push(e.data);
      if (ctx.currentTime - from >= 1) done({ got, seconds: ctx.currentTime - from });
    });
  }));
  const perSecond = (meters.got.length - 1) / meters.seconds;
  assert.ok(perSecond >= 50, `${perSecond.toFixed(1)} "meter" messages a second of sound`);
  assert.ok(meters.got.every((m) => m.span === 512 && m.latency === Math.round(2 * rate / 1000)));
  assert.ok(meters.got.every((m) => Array.isArray(m.spec) && m.spec.length === 64));

  // The voice's sibilants come round every loop of 4.8 s of sound; wait for one to move the Hush meter (the limit
  // only stops a face that never shows one, however slowly the machine renders the loop).
  await page.waitForFunction(() => parseFloat(document.querySelector('#mRed i')?.style.height || '0') > 1, null, { timeout: 60000 });
  assert.ok(await meterHeight(page, 'mIn') > 50, 'In');
  assert.ok(await meterHeight(page, 'mOut') > 50, 'Out');
  const marsh = await page.evaluate(() => ({
    loudest: Math.max(...ZuzovLite.scene.state.spec),
    bent: Math.max(...ZuzovLite.scene.marsh().reeds.map((r) => r.bend))
  }));
  assert.ok(marsh.loudest > -60, `the marsh hears the voice (${marsh.loudest} dB)`);
  assert.ok(marsh.bent > 0.1, `reeds bend (${marsh.bent})`);

  await page.locator('#play').click();
  assert.equal(await playing(page), false);
  assert.equal(await status(page), 'Audio idle');
  assert.equal(await page.locator('#play').textContent(), 'Play');
  assert.deepEqual(errors(), []);
  await context.close();
});

test('the preview bar leads the footer; the settings record goes out when ready and on every change', async () => {
  const { context, page, errors } = await open();
  const bar = await page.evaluate(() => {
    const b = document.querySelector('.liteFoot > .litePrev');
    const level = document.getElementById('monitor');
    return {
      first: b === document.querySelector('.liteFoot').firstElementChild,
      order: Array.from(b.children, (e) => e.id || e.className),
      sources: Array.from(document.querySelectorAll('#source option'), (o) => [o.value, o.textContent]),
      menuName: document.getElementById('source').getAttribute('aria-label'),
      level: [level.type, level.min, level.max, level.step, level.value, level.getAttribute('aria-label')],
      file: [document.getElementById('audioFile').type, document.getElementById('audioFile').hidden],
      status: document.getElementById('liteStatus').parentElement === b
    };
  });
  assert.deepEqual(bar, {
    first: true,
    order: ['source', 'play', 'mon', 'audioFile', 'liteStatus'],
    sources: [['voice', 'Whisper (voice)'], ['loop', 'Drum loop'], ['pink', 'Pink noise'], ['file', 'Audio file\u2026'],
      ['input', 'Live input']],
    menuName: 'Sound to play',
    level: ['range', '-60', '0', '1', '-8', 'Monitor level'],
    file: ['file', true],
    status: true
  });

  await page.evaluate(() => {
    const h = ZuzovLite.preview;
    const post = h.post;
    window.__posted = [];
    h.post = (m, t) => {
      window.__posted.push(m);
      post(m, t);
    };
  });
  await page.locator('#source').selectOption('pink');
  assert.equal(await playing(page), false, 'while stopped, choosing a sound only selects it');
  await page.locator('#play').click();
  await page.waitForFunction(() => ZuzovLite.preview.playing);
  const kHz = ((await page.evaluate(() => ZuzovLite.preview.ctx.sampleRate)) / 1000).toFixed(1);
  assert.equal(await status(page), `Pink noise \u00b7 ${kHz} kHz`);
  await page.locator('#litePower').click();
  await page.evaluate(() => ZuzovLite.kit.set('thr', -30));
  const posted = await page.evaluate(() => window.__posted);
  const states = posted.filter((m) => m.type === 'state').map((m) => m.state);
  const record = LITE_RECORD;
  assert.deepEqual(states, [record, { ...record, bypass: true }, { ...record, bypass: true, thr: -30 }]);
  assert.deepEqual(posted.filter((m) => m.type === 'host'), [{ type: 'host', playing: false }, { type: 'host', playing: true, ppq: 0 }]);
  await page.locator('#source').selectOption('loop');
  await page.waitForFunction((t) => document.getElementById('liteStatus').textContent === t, `Drum loop \u00b7 ${kHz} kHz`);
  assert.equal(await playing(page), true, 'while playing, choosing a sound restarts with it');
  assert.deepEqual(errors(), []);
  await context.close();
});

const lag = 96;   // the look-ahead, 2 ms at 48 kHz

// Records what goes into the preview's processor (a) and what comes out of it (b), 24000 samples side by side.
// Waits until the preview's audio clock has run on by `seconds`: what the worklet has rendered since, which a loaded
// machine stretches in wall time.
function soundPasses(page, seconds) {
  return page.evaluate((s) => new Promise((done, fail) => {
    const ctx = ZuzovLite.preview.ctx;
    const until = ctx.currentTime + s;
    const given = performance.now() + 60000;   // only a clock that stopped takes this long
    const look = () => {
      if (ctx.currentTime >= until) done();
      else if (performance.now() > given) fail(new Error(`the audio clock stood still at ${ctx.currentTime} s`));
      else setTimeout(look, 10);
    };
    look();
  }), seconds);
}

async function tap(page) {
  return page.evaluate(async (url) => {
    const h = ZuzovLite.preview;
    await h.ctx.audioWorklet.addModule(url);
    const rec = new AudioWorkletNode(h.ctx, 'tap-recorder', { numberOfInputs: 2, processorOptions: { length: 24000 } });
    const got = new Promise((done) => { rec.port.onmessage = (e) => done(e.data); });
    h.src.connect(rec, 0, 0);
    h.node.connect(rec, 0, 1);
    rec.connect(h.ctx.destination);
    const r = await got;
    rec.disconnect();
    return { a: Array.from(r.a), b: Array.from(r.b) };
  }, `${server.url}fixtures/tap-recorder.js`);
}

test('with the power button off the output is the input, delayed by the look-ahead', async () => {
  const { context, page } = await open('?autoplay&rate=48000');
  await page.waitForFunction(() => ZuzovLite.preview.playing);
  await page.locator('#litePower').click();
  await soundPasses(page, 0.4);   // the bypass share glides over 20 ms of sound and lands within 1e-5
  const { a, b } = await tap(page);
  let worst = 0, energy = 0;
  for (let i = lag; i < a.length; i++) {
    worst = Math.max(worst, Math.abs(b[i] - a[i - lag]));
    energy += a[i] * a[i];
  }
  assert.ok(energy > 1, 'the recording holds sound');
  assert.ok(worst < 1e-6, `output differs from the delayed input by ${worst}`);
  await context.close();
});

test('the rate query sets the context rate when it lies from 8000 to 192000', async () => {
  for (const [query, expected] of [['?autoplay&rate=44100', 44100], ['?rate=4000&autoplay', null], ['?autoplay&rate=500000', null]]) {
    const { context, page } = await open(query);
    await page.waitForFunction(() => ZuzovLite.preview.playing);
    const rate = await page.evaluate(() => ZuzovLite.preview.ctx.sampleRate);
    if (expected) assert.equal(rate, expected, query);
    else assert.ok(rate >= 8000 && rate <= 192000 && rate !== 4000, `${query}: ${rate}`);
    if (expected) assert.equal(await status(page), 'Whisper (voice) \u00b7 44.1 kHz');
    await context.close();
  }
});

test('a processor module that does not load stops everything and says why; the next start tries afresh', async () => {
  const { context, page } = await open();
  const result = await page.evaluate(async () => {
    const status = document.createElement('span');
    const play = document.createElement('button');
    const h = Velloran.preview({ code: 'this is not JavaScript(', name: 'nothing', els: { status, play } });
    await h.start();
    const first = { status: status.textContent, playing: h.playing, play: play.textContent, ctx: h.ctx };
    await h.start();
    return { first, again: status.textContent };
  });
  assert.match(result.first.status, /^Audio could not start: ./);
  assert.deepEqual({ ...result.first, status: null }, { status: null, playing: false, play: 'Play', ctx: null });
  assert.match(result.again, /^Audio could not start: ./);
  await context.close();
});

test('Audio file\u2026 opens the chooser and plays nothing; a WAV picked plays under its own name', async () => {
  const { context, page, errors } = await open();
  const chooser = page.waitForEvent('filechooser');
  await page.locator('#source').selectOption('file');
  await chooser;
  assert.equal(await playing(page), false);
  await page.locator('#play').click();
  assert.equal(await playing(page), false, 'Play with no file loaded only opens the chooser');

  await page.locator('#audioFile').setInputFiles({ name: 'tone.wav', mimeType: 'audio/wav', buffer: wav() });
  await page.waitForFunction(() => ZuzovLite.preview.playing);
  const rate = await page.evaluate(() => ZuzovLite.preview.ctx.sampleRate);
  assert.equal(await status(page), `tone.wav \u00b7 ${(rate / 1000).toFixed(1)} kHz`);
  assert.equal(await page.locator('#source').inputValue(), 'file');
  assert.equal(await page.locator('#audioFile').inputValue(), '', 'the input is cleared so the same file can be picked again');
  assert.deepEqual(errors(), []);
  await context.close();
});

test('an undecodable or unreadable file is refused and what plays keeps playing', async () => {
  const { context, page, errors } = await open('?autoplay');
  await page.waitForFunction(() => ZuzovLite.preview.playing);
  await page.locator('#audioFile').setInputFiles({ name: 'notes.wav', mimeType: 'audio/wav', buffer: Buffer.from('not audio at all') });
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent === 'That file could not be read as audio');
  assert.equal(await playing(page), true);
  assert.equal(await page.locator('#source').inputValue(), 'voice');
  // A file whose bytes cannot be read (removed from the disk after it was picked, or refused by the system).
  await page.evaluate(() => { document.getElementById('liteStatus').textContent = ''; });
  await page.evaluate(() => ZuzovLite.preview.loadFile({
    name: 'gone.wav', arrayBuffer: () => Promise.reject(new DOMException('The file could not be read', 'NotReadableError')),
  }));
  assert.equal(await status(page), 'That file could not be read as audio');
  assert.equal(await playing(page), true);
  assert.deepEqual(errors(), []);
  await context.close();
});

test('Live input shuts the monitor before the microphone opens, raising the slider opens it again; no microphone is reported', async () => {
  const { context, page } = await open('?autoplay');
  await page.waitForFunction(() => ZuzovLite.preview.playing);
  await page.evaluate(() => {
    const ask = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = (c) => {
      window.__asked = { slider: document.getElementById('monitor').value, gain: ZuzovLite.preview.mon.gain.value, c };
      return ask(c);
    };
  });
  await page.locator('#source').selectOption('input');
  await page.waitForFunction(() => /^Live input/.test(document.getElementById('liteStatus').textContent));
  const asked = await page.evaluate(() => window.__asked);
  assert.deepEqual(asked, {
    slider: '-60', gain: 0,
    c: { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } }
  });
  const rate = await page.evaluate(() => ZuzovLite.preview.ctx.sampleRate);
  assert.equal(await status(page), `Live input \u00b7 monitor muted \u00b7 ${(rate / 1000).toFixed(1)} kHz`);
  await page.locator('#monitor').fill('-20');
  await page.waitForFunction(() => Math.abs(ZuzovLite.preview.mon.gain.value - 0.1) < 0.01);
  await page.locator('#play').click();
  assert.equal(await page.evaluate(() => ZuzovLite.preview.stream), null, 'stopping ends the microphone');

  await page.evaluate(() => {
    navigator.mediaDevices.getUserMedia = () => Promise.reject(new Error('no microphone here'));
  });
  await page.locator('#play').click();
  await page.waitForFunction(() => /^Audio could not start/.test(document.getElementById('liteStatus').textContent));
  assert.equal(await status(page), 'Audio could not start: no microphone here');
  assert.equal(await playing(page), false);
  assert.equal(await page.locator('#play').textContent(), 'Play');
  await context.close();
});

test('the Listen switch sets the preview\'s listen: Band hears only the band, Off the whole voice again', async () => {
  const { context, page, errors } = await open('?rate=48000');
  await page.evaluate(() => {
    const h = ZuzovLite.preview;
    const post = h.post;
    window.__listen = [];
    h.post = (m, t) => {
      if (m.type === 'state') window.__listen.push(m.state.listen);
      post(m, t);
    };
  });
  await page.locator('#source').selectOption('pink');
  await page.locator('#play').click();
  await page.waitForFunction(() => ZuzovLite.preview.playing);
  // Pink noise's energy lies low; the band around 6.5 kHz holds little of it. Energy below about 300 Hz, out / in.
  const lowShare = ({ a, b }) => {
    let la = 0, lb = 0, ea = 0, eb = 0;
    for (let i = lag; i < a.length; i++) {
      la += 0.04 * (a[i - lag] - la);
      lb += 0.04 * (b[i] - lb);
      ea += la * la;
      eb += lb * lb;
    }
    return eb / ea;
  };
  const settle = () => soundPasses(page, 0.3);   // the listen shares glide over 20 ms of sound
  const normal = lowShare(await tap(page));
  assert.ok(Math.abs(normal - 1) < 0.05, `the de-essed voice keeps its lows: ${normal}`);
  await page.locator('.liteSeg button', { hasText: 'Band' }).click();
  await settle();
  const band = lowShare(await tap(page));
  assert.ok(band < 1e-3, `the band alone has no lows: ${band}`);
  await page.locator('.liteSeg button', { hasText: 'Removed' }).click();
  await page.locator('.liteSeg button', { hasText: 'Off' }).click();
  await settle();
  const again = lowShare(await tap(page));
  assert.ok(Math.abs(again - 1) < 0.05, `Off brings the whole voice back: ${again}`);
  // The record sent when the engine was made, then one per choice.
  assert.deepEqual(await page.evaluate(() => window.__listen), ['off', 'band', 'cut', 'off']);
  assert.deepEqual(errors(), []);
  await context.close();
});
