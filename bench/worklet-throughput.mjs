// Throughput of the page-side de-esser in node: the worklet frame with the
// "velloran-zuzov" processor, fed 128-sample stereo blocks of a voice-like
// signal (a low tone with bursts of hiss). Prints, per case, wall-clock ms per
// block (mean, median, 99th percentile), the process's CPU ms per block (fair
// on a machine shared with other work) and the real-time factor from it.
//   node bench/worklet-throughput.mjs [seconds of audio per case, default 20]
import { workletScope } from '../tests/js/helpers/worklet-scope.mjs';

const FS = 48000;
const N = 128;
const SECONDS = Number(process.argv[2]) || 20;

const CASES = [
  ['split, relative (defaults)', {}],
  ['wideband, absolute', { mode: 'wide', detect: 'absolute' }],
  ['dynamic bell, listen cut', { mode: 'bell', listen: 'cut' }],
  ['split, frequency moving every 100 ms', { moving: true }],
  ['look-ahead 0', { look: 0 }]
];

function voiceBlock(L, R, block) {
  let seed = block * 2654435761 >>> 0;
  const hiss = (block >> 5) % 3 === 0 ? 0.3 : 0.01;
  for (let i = 0; i < N; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const t = block * N + i;
    const v = 0.3 * Math.sin(2 * Math.PI * 180 * t / FS) + hiss * (seed / 4294967296 - 0.5);
    L[i] = v;
    R[i] = 0.9 * v;
  }
}

function runCase(changes) {
  const { processors } = workletScope({ sampleRate: FS });
  const proc = new (processors.get('velloran-zuzov'))({});
  const state = (rec) => proc.port.deliver({ type: 'state', state: rec });
  state(changes);
  const L = new Float32Array(N), R = new Float32Array(N), oL = new Float32Array(N), oR = new Float32Array(N);
  const blocks = Math.round(SECONDS * FS / N);
  const warm = Math.round(2 * FS / N);
  const times = new Float64Array(blocks);
  let cpu = null;
  for (let b = -warm; b < blocks; b++) {
    if (b === 0) cpu = process.cpuUsage();
    voiceBlock(L, R, b + warm);
    if (changes.moving && b % 38 === 0) state({ freq: b % 76 === 0 ? 8000 : 5000 });
    const t0 = process.hrtime.bigint();
    proc.process([[L, R]], [[oL, oR]], {});
    if (b >= 0) times[b] = Number(process.hrtime.bigint() - t0) / 1e6;
    proc.port.sent.length = 0;
  }
  const used = process.cpuUsage(cpu);
  const cpuMs = (used.user + used.system) / 1000 / blocks;
  const total = times.reduce((a, v) => a + v, 0);
  const sorted = Array.from(times).sort((a, b) => a - b);
  return {
    meanMs: total / blocks,
    medianMs: sorted[Math.floor(blocks / 2)],
    p99Ms: sorted[Math.floor(blocks * 0.99)],
    cpuMs,
    realTime: (N / FS) / (cpuMs / 1000)
  };
}

console.log(`page-side de-esser, ${FS} Hz, ${N}-sample stereo blocks, ${SECONDS} s of audio per case (node ${process.version})`);
for (const [name, changes] of CASES) {
  const r = runCase(changes);
  console.log(`${name.padEnd(38)} wall ${r.meanMs.toFixed(4)} ms/block (median ${r.medianMs.toFixed(4)}, ` +
    `99th percentile ${r.p99Ms.toFixed(4)}); CPU ${r.cpuMs.toFixed(4)} ms/block, ${r.realTime.toFixed(0)}x real time`);
}
