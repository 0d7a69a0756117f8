// The update plugin in the real program: its shell commands through the page bridge, against the
// loopback HTTPS update server with a test CA and a key made here, replacing a copy that stands
// for the program file (the development build's test settings point the plugin at them).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { bridgeCall, recordEvents, recordedEvents, startProgram, waitFor, waitForMount } from './support.js';
import { startUpdateSite } from './updates.js';

describe('update plugin', () => {
  const newProgram = '#!/bin/sh\necho "Lumoracast 1.0.2"\n' + 'z'.repeat(100000);
  let site;
  let program;
  let run;

  const offer = (version, comment) => site.offer('1.0.1', version, newProgram, comment);

  before(async () => {
    site = await startUpdateSite();
    program = site.program;
    run = await startProgram({ env: site.env });
    await waitForMount(run.browser);
  });

  after(async () => {
    await run?.stop();
    site?.stop();
  });

  test('no update: the check answers null', async () => {
    site.answer('1.0.1', 204);
    const { log } = await bridgeCall(run.browser, 'shell', 'updater.check', {});
    assert.deepEqual(log, [{ ok: true, value: null }]);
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
