// A small stand-in for the browser's audio-worklet scope: AudioWorkletProcessor
// with a message port, registerProcessor, sampleRate and currentTime. The page
// scripts are loaded as the page loads them and the worklet module is built
// from their source text as the preview builds it, so the DSP runs for real.
import vm from 'node:vm';
import { pageScripts } from './page-scripts.mjs';
import { TABLE } from './settings.mjs';

export class Port {
  constructor() {
    this.sent = [];
    this.onmessage = null;
  }

  postMessage(data) {
    this.sent.push(data);
  }

  // A message from the page, as the worklet's port would hand it over.
  deliver(data) {
    if (this.onmessage) this.onmessage({ data });
  }

  ofType(type) {
    return this.sent.filter((m) => m && m.type === type);
  }
}

// The module is evaluated in this realm with the worklet's globals handed in
// as names (a vm context would route every global look-up, Math included,
// through its interceptors and make the DSP look tens of times slower than it is).
// `clock` stands in for Date, so a test can decide how long a block takes.
// `isolated` runs it instead in a bare context that has nothing but the
// language's own objects and the worklet's names, as the audio thread has.
export function workletScope({ sampleRate = 48000, clock = Date, isolated = false } = {}) {
  const page = pageScripts('ry/web/velloran-worklet.js', 'zuzov/web/zuzov-dsp.js');
  const processors = new Map();
  class AudioWorkletProcessor {
    constructor() {
      this.port = new Port();
    }
  }
  const registerProcessor = (name, cls) => processors.set(name, cls);
  const code = [
    "'use strict';",
    `const B = (${page.velloranWorkletBase.toString()})();`,
    `const M = (${page.velloranZuzovMath.toString()})();`,
    `const S = ${JSON.stringify(TABLE)};`,
    page.velloranZuzovWorklet ? `(${page.velloranZuzovWorklet.toString()})(B, M, S);` : '',
    'return { B, M };'
  ].join('\n');
  const { B, M } = isolated
    ? vm.runInContext(`(function () {\n${code}\n})()`, vm.createContext({ AudioWorkletProcessor, registerProcessor, sampleRate, currentTime: 0 }))
    : new Function('AudioWorkletProcessor', 'registerProcessor', 'sampleRate', 'currentTime', 'Date', code)(
      AudioWorkletProcessor, registerProcessor, sampleRate, 0, clock);
  return { B, M, processors, sampleRate };
}

// Runs whole channels through a processor in blocks of n samples, the way the
// audio thread calls it, and returns the output channels.
export function renderBlocks(proc, channels, { n = 128, outChannels = 2, side = null, each = null } = {}) {
  const len = channels[0].length;
  const out = Array.from({ length: outChannels }, () => new Float32Array(len));
  for (let at = 0; at + n <= len; at += n) {
    const input = channels.map((c) => c.subarray(at, at + n));
    const inputs = side ? [input, side.map((c) => c.subarray(at, at + n))] : [input];
    const outputs = [out.map(() => new Float32Array(n))];
    proc.process(inputs, outputs, {});
    outputs[0].forEach((o, c) => out[c].set(o, at));
    if (each) each(at / n);
  }
  return out;
}
