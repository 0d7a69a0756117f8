// The "img" scheme in the real window: an <img> with an img://localhost/?u=... address shows an
// image fetched through tinyproxy (the proxy in use) from a loopback server; a loopback image
// URL fails to load without a request reaching that server.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { get } from 'node:http';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startTinyproxy } from './catalogue.js';
import { bridgeCall, saveScreenshot, startProgram, waitForMount } from './support.js';

const here = dirname(fileURLToPath(import.meta.url));

function startImageServer() {
  const child = spawn('python3', [join(here, '../img/img_server.py'), '--host', '127.0.0.1'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const match = /PORT (\d+)/.exec(text);
      if (match) resolve({ child, port: Number(match[1]) });
    });
    child.on('exit', () => reject(new Error('the image server ended')));
  });
}

function hits(port) {
  return new Promise((resolve, reject) => {
    get({ host: '127.0.0.1', port, path: '/__hits' }, (reply) => {
      let body = '';
      reply.on('data', (chunk) => (body += chunk));
      reply.on('end', () => resolve(JSON.parse(body).hits));
    }).on('error', reject);
  });
}

// Puts an <img> with src into the page; resolves with its natural size, or null when it fails.
function loadImage(browser, src, left) {
  return browser.execute(
    (src, left) =>
      new Promise((resolve) => {
        const img = document.createElement('img');
        img.onload = () => resolve({ width: img.naturalWidth, height: img.naturalHeight });
        img.onerror = () => resolve(null);
        img.style.cssText = `position:fixed;left:${left}px;top:8px;width:96px;height:64px;z-index:99999`;
        img.src = src;
        document.body.appendChild(img);
      }),
    src,
    left,
  );
}

const imgAddress = (url) => `img://localhost/?u=${encodeURIComponent(url)}`;

describe('the img scheme', () => {
  let server;
  let proxy;
  let run;
  before(async () => {
    server = await startImageServer();
    proxy = await startTinyproxy(server.port);
    run = await startProgram();
    await waitForMount(run.browser);
  });
  after(async () => {
    await run?.stop();
    proxy?.child.kill();
    server?.child.kill();
  });

  test('refuses a loopback image URL without a request', async () => {
    const size = await loadImage(run.browser, imgAddress(`http://127.0.0.1:${server.port}/png`), 8);
    assert.equal(size, null);
    assert.equal(await hits(server.port), 0);
  });

  test('shows an image fetched through the proxy in use', async () => {
    const config = { enabled: true, scheme: 'http', host: '127.0.0.1', port: proxy.port,
                     username: null, password: null };
    const { log } = await bridgeCall(run.browser, 'invoke', 'set_proxy', { config });
    assert.deepEqual(log, [{ ok: true, value: null }]);
    const url = 'http://images.lumoracast.invalid/png?w=3&h=2';
    assert.deepEqual(await loadImage(run.browser, imgAddress(url), 120), { width: 3, height: 2 });
    assert.equal(await hits(server.port), 1);
    await saveScreenshot(run.browser, 'img-scheme.png');
  });
});
