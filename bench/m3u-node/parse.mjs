// Times the npm M3U parsers on one playlist file: a warm-up run, then the median of the runs
// the second argument asks for (three when absent), as the C++ side times its own parser.
// Prints one JSON line per parser: {"parser", "seconds", "entries"}.
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { createRequire } from 'node:module';
import { parseM3U } from '@iptv/playlist';

const require = createRequire(import.meta.url);
const iptvPlaylistParser = require('iptv-playlist-parser');

const RUNS = Number(process.argv[3] ?? 3);
const text = readFileSync(process.argv[2], 'utf8');

const parsers = [
  ['iptv-playlist-parser', (t) => iptvPlaylistParser.parse(t).items.length],
  ['@iptv/playlist', (t) => parseM3U(t).channels.length],
];

for (const [name, parse] of parsers) {
  let entries = parse(text);
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    const start = performance.now();
    entries = parse(text);
    times.push((performance.now() - start) / 1000);
  }
  times.sort((a, b) => a - b);
  console.log(JSON.stringify({ parser: name, seconds: times[Math.floor(RUNS / 2)], entries }));
}
