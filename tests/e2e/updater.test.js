// The update plugin in the real program: its shell commands through the page bridge, against the
// loopback HTTPS update server with a test CA and a key made here, replacing a copy that stands
// for the program file (the development build's test settings point the plugin at them).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { arch, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { bridgeCall, recordEvents, recordedEvents, startProgram, waitFor, waitForMount } from './support.js';

const here = dirname(fileURLToPath(import.meta.url));
const hostArch = { x64: 'x86_64', arm64: 'aarch64' }[arch()] ?? arch();

// update_server.py serving root; resolves with { base, ca, stop() } once it listens.
function startUpdateServer(root) {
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

describe('update plugin', () => {
  const work = mkdtempSync(join(tmpdir(), 'lumora-e2e-update-'));
  const served = join(work, 'served');
  const keys = join(work, 'keys');
  const program = join(work, 'program', 'lumoracast');
  const newProgram = '#!/bin/sh\necho "Lumoracast 1.0.2"\n' + 'z'.repeat(100000);
  let server;
  let run;

  // The endpoint's answer for the running version 1.0.1.
  const endpointFile = () => {
    const folder = join(served, 'updates', 'linux', hostArch);
    mkdirSync(folder, { recursive: true });
    return join(folder, '1.0.1');
  };
  const sign = (file, comment) => {
    execFileSync('minisign', ['-S', '-s', join(keys, 'key.sec'), '-m', file, '-x', `${file}.minisig`, '-t', comment]);
    return readFileSync(`${file}.minisig`).toString('base64');
  };
  const offer = (version, comment) => {
    const file = join(served, `package-${version}`);
    writeFileSync(file, newProgram);
    const signature = sign(file, comment);
    writeFileSync(endpointFile(), JSON.stringify({ version, url: `${server.base}/package-${version}`, signature }));
  };

  before(async () => {
    mkdirSync(served, { recursive: true });
    mkdirSync(keys, { recursive: true });
    mkdirSync(dirname(program), { recursive: true });
    copyFileSync('/bin/true', program);
    execFileSync('minisign', ['-G', '-W', '-p', join(keys, 'key.pub'), '-s', join(keys, 'key.sec')], {
      stdio: 'ignore',
    });
    server = await startUpdateServer(served);
    run = await startProgram({
      env: {
        LUMORA_TEST_UPDATE_ENDPOINT: `${server.base}/updates/{{target}}/{{arch}}/{{current_version}}`,
        LUMORA_TEST_UPDATE_PUBKEY: readFileSync(join(keys, 'key.pub')).toString('base64'),
        LUMORA_TEST_UPDATE_PROGRAM: program,
        LUMORA_TEST_CA_FILE: server.ca,
      },
    });
    await waitForMount(run.browser);
  });

  after(async () => {
    await run?.stop();
    server?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  test('no update: the check answers null', async () => {
    writeFileSync(endpointFile(), '');
    writeFileSync(`${endpointFile()}.status`, '204');
    const { log } = await bridgeCall(run.browser, 'shell', 'updater.check', {});
    assert.deepEqual(log, [{ ok: true, value: null }]);
    rmSync(`${endpointFile()}.status`);
  });

  test('a package signed for an older version is refused and the program file stays', async () => {
    offer('1.0.2', 'version:1.0.0');
    const checked = await bridgeCall(run.browser, 'shell', 'updater.check', {});
    assert.equal(checked.log[0].ok, true);
    assert.equal(checked.log[0].value.version, '1.0.2');
    const { log } = await bridgeCall(run.browser, 'shell', 'updater.download_and_install', {
      rid: checked.log[0].value.rid,
    });
    assert.deepEqual(log, [{ ok: false, value: 'the package is signed for version 1.0.0, not the offered 1.0.2' }]);
    assert.deepEqual(readFileSync(program), readFileSync('/bin/true'));
  });

  test('a signed newer version installs, with progress on the channel and the event after', async () => {
    offer('1.0.2', 'version:1.0.2');
    await recordEvents(run.browser, ['update-installed']);
    const checked = await bridgeCall(run.browser, 'shell', 'updater.check', {});
    assert.equal(checked.log[0].ok, true, JSON.stringify(checked.log));
    const { log } = await bridgeCall(run.browser, 'shell', 'updater.download_and_install', {
      rid: checked.log[0].value.rid,
      onEvent: { __channel__: true },
    });
    assert.deepEqual(log.at(-1), { ok: true, value: null });
    assert.deepEqual(log[0], { channel: { event: 'Started', data: { contentLength: newProgram.length } } });
    assert.deepEqual(log.at(-2), { channel: { event: 'Finished' } });
    const received = log.slice(1, -2).reduce((sum, entry) => sum + entry.channel.data.chunkLength, 0);
    assert.equal(received, newProgram.length);
    assert.equal(readFileSync(program, 'utf8'), newProgram);
    const events = await waitFor(async () => {
      const recorded = await recordedEvents(run.browser);
      return recorded.length ? recorded : null;
    }, 'the event update-installed');
    assert.deepEqual(events, [{ name: 'update-installed', payload: { version: '1.0.2' } }]);
  });
});

describe('update plugin as built', () => {
  test('the build without a server or key: the check fails', async () => {
    const run = await startProgram();
    try {
      await waitForMount(run.browser);
      const { log } = await bridgeCall(run.browser, 'shell', 'updater.check', {});
      assert.equal(log.length, 1);
      assert.equal(log[0].ok, false);
    } finally {
      await run.stop();
    }
  });
});
