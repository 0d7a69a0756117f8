// Driving the page as a user does: find controls by their visible text or label, click and type.
import { waitFor } from './support.js';

// Whether a dialog is open, asked inside the page: an element handle can go stale while the
// dialog closes.
export function dialogOpen(browser) {
  return browser.execute(() => document.querySelector('[role="dialog"]') !== null);
}

// The page's text as written in the document (text-transform does not apply).
export function pageText(browser) {
  return browser.execute(() => document.body.textContent ?? '');
}

export async function waitForText(browser, text, timeoutMs) {
  await waitFor(async () => (await pageText(browser)).includes(text), `the text "${text}"`, timeoutMs);
}

export async function waitForNoText(browser, text) {
  await waitFor(async () => !(await pageText(browser)).includes(text), `the text "${text}" to go`);
}

const literal = (text) => (text.includes('"') ? `'${text}'` : `"${text}"`);

// The first button whose text or accessible label contains text, once it exists.
export async function button(browser, text, within = '') {
  const element = await browser.$(
    `${within}//button[contains(normalize-space(.), ${literal(text)}) or @aria-label=${literal(text)}]`,
  );
  await element.waitForExist({ timeout: 15000 });
  return element;
}

export async function clickButton(browser, text, within = '') {
  await (await button(browser, text, within)).click();
}

// The text field under a label text (the dialogs put the label's text in a span beside the field).
export async function field(browser, label) {
  const element = await browser.$(`//label[span[normalize-space(.)=${literal(label)}]]//input`);
  await element.waitForExist({ timeout: 15000 });
  return element;
}

export async function isDisabled(element) {
  return (await element.getAttribute('disabled')) !== null;
}

// The list's rows as [position, name] of the rows in the document.
export function channelRows(browser) {
  return browser.execute(() =>
    [...document.querySelectorAll('[role="listbox"] [role="option"]')].map((row) => {
      const spans = row.querySelectorAll('button span');
      return [spans[0]?.textContent ?? '', row.querySelector('button .overflow-hidden span')?.textContent ?? ''];
    }),
  );
}

// How many rows the channel list holds: its block is 52 px per row.
export function listLength(browser) {
  return browser.execute(() => {
    const block = document.querySelector('[role="listbox"] > div[style]');
    return block ? Math.round(parseFloat(block.style.height) / 52) : 0;
  });
}

export function scrollListToEnd(browser, role = 'listbox') {
  return browser.execute((role) => {
    const list = document.querySelector(`[role="${role}"]`);
    list.scrollTop = list.scrollHeight;
  }, role);
}

// Images in the element with that role that have loaded real pixels.
export function loadedImages(browser, role) {
  return browser.execute(
    (role) => [...document.querySelectorAll(`[role="${role}"] img`)].filter((img) => img.complete && img.naturalWidth > 0).length,
    role,
  );
}

// The focus outline of the element with that role as the web view draws it, and whether the web
// view counts its focus as visible (keyboard focus).
export function focusOutline(browser, role) {
  return browser.execute((role) => {
    const element = document.querySelector(`[role="${role}"]`);
    const style = getComputedStyle(element);
    return {
      focused: document.activeElement === element,
      visible: element.matches(':focus-visible'),
      outline: `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor}`,
    };
  }, role);
}
