// A 20 s MPEG-TS clip with moving colours and a tone, served with byte ranges on 127.0.0.1 from a
// folder of its own, which stop() removes; files written into dir are served beside it.
import { execFileSync, spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { removeScratchFolder, scratchFolder } from './support.js';

const here = dirname(fileURLToPath(import.meta.url));

export async function startClipServer() {
  const dir = scratchFolder('lumora-clips-');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=25:duration=20',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=20', '-c:v', 'libx264', '-preset', 'ultrafast',
    '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-f', 'mpegts', join(dir, 'clip.ts')]);
  const server = spawn('python3', [join(here, '../support/media_server.py'), dir], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = Number((await new Promise((resolve) => createInterface({ input: server.stdout }).once('line', resolve))).trim());
  const stop = () => {
    server.kill();
    removeScratchFolder(dir);
  };
  return { dir, base: `http://127.0.0.1:${port}`, url: `http://127.0.0.1:${port}/clip.ts`, stop };
}
