// The home screen and the playlist dialogs in the real window with an empty catalogue, in both
// languages; the exit button ends the program.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { saveScreenshot, startProgram, waitFor } from './support.js';
import { button, clickButton, dialogOpen, field, isDisabled, pageText, waitForNoText, waitForText } from './ui.js';

describe('the home screen and the playlist dialogs', () => {
  let run;
  before(async () => {
    run = await startProgram();
    await waitForText(run.browser, 'Bienvenido');
  });
  after(async () => run?.stop());

  test('the home screen in Spanish, without a playlist', async () => {
    const { browser } = run;
    // The version line comes with its own reply, after the first paint.
    await waitForText(browser, 'Build v1.0.1 · Lumoracast');
    const text = await pageText(browser);
    for (const expected of ['Sin lista', 'TV en Vivo', 'Accede a canales premium de todo el mundo', '0 títulos',
      '0 series', 'Ajustes', 'Cambiar fuente', 'Recargar', 'Salir', 'Build v1.0.1 · Lumoracast']) {
      assert.ok(text.includes(expected), `the home screen shows "${expected}"`);
    }
    assert.equal(await browser.execute(() => document.documentElement.lang), 'es');
    // The reload does nothing without a playlist and shows no error.
    await clickButton(browser, 'Recargar');
    assert.ok(!(await pageText(browser)).includes('Se conservó'));
    await saveScreenshot(browser, 'library-home-es.png');
  });

  test('the chooser opens the add dialog, which checks its fields; Escape goes back home', async () => {
    const { browser } = run;
    await clickButton(browser, 'Listas');
    await waitForText(browser, 'Choose your playlist');
    await saveScreenshot(browser, 'library-chooser-es.png');
    await clickButton(browser, 'Añadir lista');
    await (await browser.$('[role="dialog"]')).waitForExist();
    assert.equal(await (await browser.$('[role="dialog"] h2')).getText(), 'Añadir lista');
    const add = await button(browser, 'Añadir', '//div[@role="dialog"]');
    const url = await field(browser, 'URL de la lista');
    assert.ok(await isDisabled(add));
    await url.setValue('   ');
    assert.ok(await isDisabled(add), 'blanks are no address');
    await url.setValue('http://lists.lumoracast.invalid/mine.m3u');
    assert.ok(!(await isDisabled(add)));
    await saveScreenshot(browser, 'library-add-m3u-es.png');

    await clickButton(browser, 'Xtream Codes');
    const server = await field(browser, 'Servidor');
    assert.equal(await server.getAttribute('placeholder'), 'http://servidor:puerto');
    assert.equal(await (await field(browser, 'Contraseña')).getAttribute('type'), 'password');
    assert.ok(await isDisabled(add), 'an account needs server, user and password');
    await saveScreenshot(browser, 'library-add-xtream-es.png');

    await browser.keys('Escape');
    await waitFor(async () => !(await dialogOpen(browser)), 'the dialog to close');
    await waitForNoText(browser, 'Choose your playlist');
    await waitForText(browser, 'Bienvenido');
  });

  test('in English after a change of language', async () => {
    const { browser } = run;
    await browser.execute(() => localStorage.setItem('iptv.language', 'en'));
    await browser.refresh();
    await waitForText(browser, 'Welcome Back');
    assert.equal(await browser.execute(() => document.documentElement.lang), 'en');
    const text = await pageText(browser);
    for (const expected of ['No playlist', 'Live TV', 'Access premium channels worldwide', '0 titles', '0 shows',
      'Settings', 'Switch Source', 'Exit System']) {
      assert.ok(text.includes(expected), `the home screen shows "${expected}"`);
    }
    await saveScreenshot(browser, 'library-home-en.png');
    await clickButton(browser, 'Playlists');
    await clickButton(browser, 'Add Playlist');
    await waitForText(browser, 'Playlist URL');
    await saveScreenshot(browser, 'library-add-m3u-en.png');
    await clickButton(browser, 'Xtream Codes');
    await field(browser, 'Server');
    await field(browser, 'Username');
    await saveScreenshot(browser, 'library-add-xtream-en.png');
    await clickButton(browser, 'Cancel', '//div[@role="dialog"]');
    await waitForText(browser, 'Welcome Back');
  });

  test('the exit button closes the window and ends the program', async () => {
    const { browser } = run;
    try {
      await clickButton(browser, 'Exit System');
    } catch {
      // the session may end with the window
    }
    await waitFor(() => run.exitCode() !== null, 'the program to end');
    assert.equal(run.exitCode(), '0');
  });
});
