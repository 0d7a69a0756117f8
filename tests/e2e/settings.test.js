// The settings screen in the real window, in both languages: its tiles, a proxy saved through the
// real back end and read back, and the update check's failure line with the built-in settings.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { bridgeCall, saveScreenshot, startProgram, waitFor } from './support.js';
import { button, clickButton, field, pageText, waitForText } from './ui.js';

const dialog = '//div[@role="dialog"]';

async function closeDialog(browser) {
  await browser.keys('Escape');
  await waitFor(async () => !(await (await browser.$('[role="dialog"]')).isExisting()), 'the dialog to close');
}

describe('the settings screen', () => {
  let run;
  before(async () => {
    run = await startProgram();
    await waitForText(run.browser, 'Bienvenido');
  });
  after(async () => run?.stop());

  test('opens from the home screen with its tiles in Spanish and the version', async () => {
    const { browser } = run;
    await clickButton(browser, 'Ajustes');
    await waitForText(browser, 'Version 1.0.1');
    const text = await pageText(browser);
    for (const tile of ['Categorías Live', 'Categorías Películas', 'Categorías Series', 'Formato de stream',
      'Formato de hora', 'Actualización auto.', 'Preview en Home', 'Proxy / SOCKS5', 'Control parental', 'Idioma']) {
      assert.ok(text.includes(tile), `the tile "${tile}" shows`);
    }
    await saveScreenshot(browser, 'settings-es.png');
  });

  test('a proxy saved in the form is stored by the program and read back on the next opening', async () => {
    const { browser } = run;
    await clickButton(browser, 'Proxy / SOCKS5');
    await clickButton(browser, 'Proxy activado', dialog);
    await clickButton(browser, 'SOCKS5 (DNS por el proxy)', dialog);
    await (await field(browser, 'Host / IP')).setValue('  127.0.0.1 ');
    const port = await field(browser, 'Puerto');
    await port.clearValue();
    await port.setValue('9o050');
    assert.equal(await port.getValue(), '9050');
    await (await field(browser, 'Usuario (opcional)')).setValue('ana');
    await (await field(browser, 'Contraseña (opcional)')).setValue('clave');
    await saveScreenshot(browser, 'settings-proxy-es.png');
    await clickButton(browser, 'Guardar', dialog);
    await button(browser, 'Guardado ✓', dialog);
    assert.equal(await (await field(browser, 'Host / IP')).getValue(), '127.0.0.1');

    const { log } = await bridgeCall(browser, 'invoke', 'get_proxy');
    const reply = log.at(-1);
    assert.equal(reply.ok, true);
    assert.deepEqual(reply.value, {
      enabled: true, scheme: 'socks5h', host: '127.0.0.1', port: 9050, username: 'ana', password: 'clave',
    });

    await closeDialog(browser);
    await clickButton(browser, 'Proxy / SOCKS5');
    await waitFor(async () => (await (await field(browser, 'Host / IP')).getValue()) === '127.0.0.1', 'the stored host');
    assert.equal(await (await field(browser, 'Puerto')).getValue(), '9050');
    assert.equal(await (await field(browser, 'Usuario (opcional)')).getValue(), 'ana');
    // Switched off again, so the rest of the run connects directly.
    await clickButton(browser, 'Desactivado (conexión directa)', dialog);
    await clickButton(browser, 'Guardar', dialog);
    await button(browser, 'Guardado ✓', dialog);
    await closeDialog(browser);
  });

  test('the update check says it failed when the update server cannot be reached', async () => {
    const { browser } = run;
    await clickButton(browser, 'Actualización auto.');
    await clickButton(browser, 'Buscar actualizaciones de la app', dialog);
    await waitForText(browser, 'No se pudo buscar actualizaciones. Inténtalo más tarde.', 60000);
    await (await browser.$('[role="status"]')).waitForDisplayed();
    await browser.execute(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await saveScreenshot(browser, 'settings-auto-update-es.png');
    await closeDialog(browser);
  });

  test('in English after choosing the language in its tile', async () => {
    const { browser } = run;
    await clickButton(browser, 'Idioma');
    await clickButton(browser, 'English', dialog);
    await waitForText(browser, 'Live Categories');
    assert.equal(await browser.execute(() => localStorage.getItem('iptv.language')), 'en');
    await closeDialog(browser);
    const text = await pageText(browser);
    for (const tile of ['Live Categories', 'Movie Categories', 'Series Categories', 'Stream Format', 'Time Format',
      'Auto-update', 'Home Preview', 'Proxy / SOCKS5', 'Parental Control', 'Language']) {
      assert.ok(text.includes(tile), `the tile "${tile}" shows`);
    }
    assert.equal(await browser.execute(() => document.documentElement.lang), 'en');
    await saveScreenshot(browser, 'settings-en.png');
    await clickButton(browser, 'Parental Control');
    await waitForText(browser, 'Create a PIN to lock categories (e.g. adult content).');
    await saveScreenshot(browser, 'settings-parental-en.png');
    await closeDialog(browser);
    await clickButton(browser, 'Cerrar');
    await waitForText(browser, 'Welcome Back');
  });
});
