// The settings screen's update check in the real program against the loopback update site: the
// line under the button for no update, a failing endpoint, a package that fails to download or
// verify (the version, then the failure; the program file untouched) and a good package that the
// screen installs, in both languages.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { bridgeCall, recordEvents, recordedEvents, saveScreenshot, startProgram, waitFor } from './support.js';
import { clickButton, dialogOpen, waitForText } from './ui.js';
import { startUpdateSite } from './updates.js';

const dialog = '//div[@role="dialog"]';
const UP_TO_DATE = { es: 'Ya tienes la última versión', en: "You're on the latest version" };
const FAILED = {
  es: 'No se pudo buscar actualizaciones. Inténtalo más tarde.',
  en: "Couldn't check for updates. Try again later.",
};
const CHECK = { es: 'Buscar actualizaciones de la app', en: 'Check for app updates' };
const TILE = { es: 'Actualización auto.', en: 'Auto-update' };

// Opens the tile afresh (its line starts empty) and records every text its line takes.
async function openUpdateTile(browser, language) {
  if (await dialogOpen(browser)) {
    await browser.keys('Escape');
    await waitFor(async () => !(await dialogOpen(browser)), 'the dialog to close');
  }
  await clickButton(browser, TILE[language]);
  await (await browser.$(`${dialog}//button[normalize-space(.)="${CHECK[language]}"]`)).waitForExist();
  await browser.execute(() => {
    const texts = [];
    window.__updateLine = texts;
    window.__updateObserver?.disconnect();
    const line = () => document.querySelector('[role="dialog"] [role="status"]')?.textContent ?? '';
    let last = line();
    window.__updateObserver = new MutationObserver(() => {
      const now = line();
      if (now !== last) texts.push(now);
      last = now;
    });
    window.__updateObserver.observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

// A screenshot once the page has painted what it shows.
async function screenshot(browser, name) {
  await browser.execute(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await saveScreenshot(browser, name);
}

const lineTexts = (browser) => browser.execute(() => window.__updateLine);

async function clickCheck(browser, language) {
  await clickButton(browser, CHECK[language], dialog);
}

// Waits until the line has taken every text of expected, in order, and nothing else.
async function expectLine(browser, expected) {
  await waitFor(async () => (await lineTexts(browser)).length >= expected.length, `the line to read ${expected.at(-1)}`, 60000);
  assert.deepEqual(await lineTexts(browser), expected);
}

describe('the settings screen checks for updates', () => {
  const newProgram = '#!/bin/sh\necho "Lumoracast 1.0.2"\n' + 'y'.repeat(200000);
  const original = readFileSync('/bin/true');
  let site;
  let run;

  before(async () => {
    site = await startUpdateSite();
    run = await startProgram({ env: site.env });
    await waitForText(run.browser, 'Bienvenido');
    await clickButton(run.browser, 'Ajustes');
    await waitForText(run.browser, 'Version 1.0.1');
  });
  after(async () => {
    await run?.stop();
    site?.stop();
  });

  test('no newer version: the line says the program is up to date', async () => {
    const { browser } = run;
    site.answer('1.0.1', 204);
    await openUpdateTile(browser, 'es');
    await clickCheck(browser, 'es');
    await expectLine(browser, [UP_TO_DATE.es]);
    await screenshot(browser, 'settings-update-latest-es.png');
  });

  test('an endpoint that fails, a package cut short and one signed for an older version: the failure text', async () => {
    const { browser } = run;
    site.answer('1.0.1', 500);
    await openUpdateTile(browser, 'es');
    await clickCheck(browser, 'es');
    await expectLine(browser, [FAILED.es]);

    // The offered version shows while the package downloads, then the failure replaces it.
    for (const [comment, prefix] of [['version:1.0.2', '/cut'], ['version:1.0.0', '']]) {
      site.offer('1.0.1', '1.0.2', newProgram, comment, prefix);
      await openUpdateTile(browser, 'es');
      await clickCheck(browser, 'es');
      await expectLine(browser, ['1.0.2', FAILED.es]);
      assert.deepEqual(readFileSync(site.program), original, `the program file after ${comment} ${prefix}`);
    }
    await screenshot(browser, 'settings-update-failed-es.png');
  });

  test('a signed newer version installs from the button; clicks while it runs are ignored', async () => {
    const { browser } = run;
    const held = site.offer('1.0.1', '1.0.2', newProgram, 'version:1.0.2', '/hold');
    await recordEvents(browser, ['update-installed']);
    await openUpdateTile(browser, 'es');
    await clickCheck(browser, 'es');
    await waitFor(async () => (await lineTexts(browser)).includes('1.0.2'), 'the offered version');
    // The download is held half way: more clicks now must neither start a second run nor
    // replace the line.
    await clickCheck(browser, 'es');
    await clickCheck(browser, 'es');
    // A round trip through the bridge, so anything those clicks sent has been handled.
    assert.equal((await bridgeCall(browser, 'shell', 'app.version', {})).log[0].ok, true);
    held.release();
    await waitFor(() => readFileSync(site.program, 'utf8') === newProgram, 'the new program file', 60000);
    await waitFor(async () => (await recordedEvents(browser)).length > 0, 'the event update-installed');
    assert.deepEqual(await lineTexts(browser), ['1.0.2']);
    await screenshot(browser, 'settings-update-installed-es.png');
  });

  test('in English, from the installed version', async () => {
    const { browser } = run;
    await browser.keys('Escape');
    await clickButton(browser, 'Idioma');
    await clickButton(browser, 'English', dialog);
    await waitForText(browser, 'Live Categories');
    // Later checks ask as the version now installed.
    site.answer('1.0.2', 204);
    await openUpdateTile(browser, 'en');
    await clickCheck(browser, 'en');
    await expectLine(browser, [UP_TO_DATE.en]);
    await screenshot(browser, 'settings-update-latest-en.png');
    site.answer('1.0.2', 503);
    await openUpdateTile(browser, 'en');
    await clickCheck(browser, 'en');
    await expectLine(browser, [FAILED.en]);
    await screenshot(browser, 'settings-update-failed-en.png');
    assert.equal(readFileSync(site.program, 'utf8'), newProgram);
  });
});
