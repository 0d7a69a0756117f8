// The content security policy as WebKit applies it: the release program refuses inline script,
// a development build admits it as its policy says; neither loads from outside addresses.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { bridgeCall, program, startProgram, waitForMount } from './support.js';

const here = dirname(fileURLToPath(import.meta.url));
const shellConfig = JSON.parse(readFileSync(join(here, '../../shell-config/shell.json'), 'utf8'));
const policy = (directives) => directives.map(([name, sources]) => `${name} ${sources}`).join('; ');
const releaseProgram = process.env.LUMORA_RELEASE_PROGRAM;

// Runs an inline script, an outside image and eval in the page; tells what ran and what the
// policy reported.
async function probe(browser) {
  return browser.execute(
    () =>
      new Promise((resolve) => {
        const violations = [];
        document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
        const script = document.createElement('script');
        script.textContent = 'window.__inlineRan = true;';
        document.head.appendChild(script);
        let evalRan = false;
        try {
          eval('1');
          evalRan = true;
        } catch {}
        const image = new Image();
        image.onload = image.onerror = () =>
          setTimeout(async () => {
            const header = await fetch('/index.html').then((r) => r.headers.get('content-security-policy'));
            resolve({ inlineRan: window.__inlineRan === true, evalRan, violations: violations.sort(), header });
          }, 200);
        image.src = 'http://127.0.0.1:9/outside.png';
      }),
  );
}

describe('the content security policy', () => {
  test('the release program refuses inline script, outside images and eval', { skip: !releaseProgram && 'no release build' }, async () => {
    const run = await startProgram({ binary: releaseProgram });
    try {
      await waitForMount(run.browser);
      const result = await probe(run.browser);
      assert.equal(result.header, policy(shellConfig.security.csp.release));
      assert.equal(result.inlineRan, false);
      assert.equal(result.evalRan, false);
      assert.ok(result.violations.includes('script-src-elem') || result.violations.includes('script-src'), result.violations.join());
      assert.ok(result.violations.includes('img-src'), result.violations.join());
      // The development-only test command is not in the release program.
      const { log } = await bridgeCall(run.browser, 'invoke', 'test_progress', {});
      assert.deepEqual(log, [{ ok: false, value: 'Command test_progress not found' }]);
    } finally {
      await run.stop();
    }
  });

  test('a development build sends the development policy', async () => {
    const run = await startProgram({ binary: program });
    try {
      await waitForMount(run.browser);
      const result = await probe(run.browser);
      assert.equal(result.header, policy(shellConfig.security.csp.development));
      assert.equal(result.inlineRan, true, "the development policy has 'unsafe-inline'");
      assert.equal(result.evalRan, false);
      assert.ok(result.violations.includes('img-src'), result.violations.join());
    } finally {
      await run.stop();
    }
  });
});
