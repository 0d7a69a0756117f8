// The loopback update site of the end-to-end tests: the HTTPS update server with its test CA, a
// minisign key made at test time, signed packages and the endpoint's answers, and a copy of a
// small program that stands for the program file an installation replaces.
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { arch } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { removeScratchFolder, scratchFolder } from './support.js';

const here = dirname(fileURLToPath(import.meta.url));
const hostArch = { x64: 'x86_64', arm64: 'aarch64' }[arch()] ?? arch();

// update_server.py serving root; resolves with { base, ca, stop() } once it listens.
export function startUpdateServer(root) {
  const server = spawn('python3', [join(here, '../update/update_server.py'), '--root', root], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: server.stdout });
    lines.once('line', (line) => {
      const { port, ca } = JSON.parse(line);
      resolve({ base: `https://127.0.0.1:${port}`, ca, stop: () => server.stdin.end() });
    });
    server.once('exit', (code) => reject(new Error(`the update server ended with ${code}`)));
  });
}

// The site: served files, the key, the stand-in program file and the program's environment.
export async function startUpdateSite() {
  const work = scratchFolder('lumora-e2e-update-');
  const served = join(work, 'served');
  const keys = join(work, 'keys');
  const program = join(work, 'program', 'lumoracast');
  mkdirSync(served, { recursive: true });
  mkdirSync(keys, { recursive: true });
  mkdirSync(dirname(program), { recursive: true });
  copyFileSync('/bin/true', program);
  execFileSync('minisign', ['-G', '-W', '-p', join(keys, 'key.pub'), '-s', join(keys, 'key.sec')], {
    stdio: 'ignore',
  });
  const server = await startUpdateServer(served);

  // The endpoint's file for a running version.
  const endpointFile = (current) => {
    const folder = join(served, 'updates', 'linux', hostArch);
    mkdirSync(folder, { recursive: true });
    return join(folder, current);
  };
  const site = {
    program,
    served,
    env: {
      LUMORA_TEST_UPDATE_ENDPOINT: `${server.base}/updates/{{target}}/{{arch}}/{{current_version}}`,
      LUMORA_TEST_UPDATE_PUBKEY: readFileSync(join(keys, 'key.pub')).toString('base64'),
      LUMORA_TEST_UPDATE_PROGRAM: program,
      LUMORA_TEST_CA_FILE: server.ca,
    },
    endpointFile,
    // The endpoint of the running version current answers status with an empty body.
    answer(current, status) {
      writeFileSync(endpointFile(current), '');
      writeFileSync(`${endpointFile(current)}.status`, String(status));
    },
    // The endpoint of current offers version with the package body signed under comment; the
    // package's address may take one of the server's prefixes ("/cut", "/hold").
    offer(current, version, body, comment, prefix = '') {
      rmSync(`${endpointFile(current)}.status`, { force: true });
      const name = `package-${version}-${Math.random().toString(36).slice(2)}`;
      const file = join(served, name);
      writeFileSync(file, body);
      execFileSync('minisign', ['-S', '-s', join(keys, 'key.sec'), '-m', file, '-x', `${file}.minisig`, '-t', comment]);
      const signature = readFileSync(`${file}.minisig`).toString('base64');
      writeFileSync(endpointFile(current), JSON.stringify({ version, url: `${server.base}${prefix}/${name}`, signature }));
      return { release: () => writeFileSync(`${file}.release`, '') };
    },
    stop() {
      server.stop();
      removeScratchFolder(work);
    },
  };
  return site;
}
