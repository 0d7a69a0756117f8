// The library in the real program (Release) with 500,000 live channels: start to the first rows
// against the empty start, row elements while scrolling, the scroll to row 100,000, a search of
// four characters from its last keystroke, and one list page's round trip from the page.
import { rmSync } from 'node:fs';
import { closeAndStop, installPageTools, inPage, median, report, seededDataHome, start } from './harness.js';

const CHANNELS = 500_000;
const STARTS = 2;
const SEARCHES = 3;
const ROW = 52;
const TARGET_ROW = 100_000;
const COMMAND_CALLS = 200;
const LIVE_TILE = 'TV en Vivo';
const NO_CHANNELS = 'Sin canales';

// In the page: clicks the live tile as soon as it is there, then waits for rows (or, on an empty
// catalogue, for the empty list's text). Resolves with the wall clock of the frame that shows them.
async function openLiveList(browser, expectRows) {
  await installPageTools(browser);
  const shown = await inPage(
    browser,
    async (tile, expectRows, empty) => {
      const bench = window.__bench;
      const tileButton = () => [...document.querySelectorAll('button')].find((b) => b.textContent.includes(tile));
      await bench.until(() => tileButton());
      tileButton().click();
      return bench.until(() =>
        expectRows
          ? document.querySelector('[role="listbox"] [role="option"]')
          : document.querySelector('[role="listbox"]')?.textContent.includes(empty),
      );
    },
    LIVE_TILE,
    expectRows,
    NO_CHANNELS,
  );
  return shown.wall;
}

// A first run on each data folder: the page stores its selected playlist, as a returning user has.
async function warmUp(dataHome, expectRows) {
  const run = await start(dataHome);
  await openLiveList(run.browser, expectRows);
  await closeAndStop(run);
}

async function timedStart(dataHome, expectRows, keep = false) {
  const run = await start(dataHome);
  const shownAt = await openLiveList(run.browser, expectRows);
  const ms = shownAt - run.startedAt;
  if (keep) return { run, ms };
  await run.stop();
  return { ms };
}

// Keeps the list at its end until rows rows are loaded (the page asks for the next page when its
// last rows are rendered), counting the row elements after every change of the list.
function loadRows(browser, rows, rowHeight) {
  return browser.execute(
    (rows, rowHeight) =>
      new Promise((resolve) => {
        const list = document.querySelector('[role="listbox"]');
        const block = list.firstElementChild;
        let most = 0;
        const began = performance.now();
        const observer = new MutationObserver(() => {
          most = Math.max(most, list.querySelectorAll('[role="option"]').length);
          if (Math.round(parseFloat(block.style.height) / rowHeight) >= rows) {
            observer.disconnect();
            resolve({ most, ms: performance.now() - began });
          } else list.scrollTop = list.scrollHeight;
        });
        observer.observe(block, { attributes: true, childList: true, subtree: true });
        list.scrollTop = list.scrollHeight;
      }),
    rows,
    rowHeight,
  );
}

// Moves through the loaded rows in jumps of about a screen and a half, counting row elements.
function scrollThrough(browser, rowHeight, jumps) {
  return browser.execute(
    (rowHeight, jumps) =>
      new Promise((resolve) => {
        const list = document.querySelector('[role="listbox"]');
        let most = 0;
        let left = jumps;
        const step = () => {
          most = Math.max(most, list.querySelectorAll('[role="option"]').length);
          if (left-- === 0) return resolve(most);
          list.scrollTop = (list.scrollTop + Math.round(list.clientHeight * 1.5)) % (list.scrollHeight - list.clientHeight);
          requestAnimationFrame(step);
        };
        list.scrollTop = 0;
        requestAnimationFrame(step);
      }),
    rowHeight,
    jumps,
  );
}

// From the top to the last loaded row (row 100,000): the time until its row is shown, and, as the
// end is then in view, from the next page's reply until that page's first row is shown.
function scrollToRow(browser, row, rowHeight) {
  return browser.execute(
    async (row, rowHeight) => {
      const bench = window.__bench;
      bench.watchReplies('list_channels');
      const list = document.querySelector('[role="listbox"]');
      list.scrollTop = 0;
      await bench.until(() => list.querySelector('[role="option"]')?.textContent.startsWith('001'));
      const position = (n) => String(n).padStart(3, '0');
      const has = (n) =>
        [...list.querySelectorAll('[role="option"] button > span:first-child')].some((s) => s.textContent === position(n));
      const replies = (bench.replies.list_channels ?? []).length;
      const scrolled = performance.now();
      list.scrollTop = (row - 1) * rowHeight;
      const shown = await bench.until(() => has(row));
      const next = await bench.until(() => has(row + 1));
      const reply = bench.replies.list_channels?.[replies];
      return { shownMs: shown.page - scrolled, pageMs: reply === undefined ? null : next.page - reply };
    },
    row,
    rowHeight,
  );
}

// Types text into the search field; resolves with the time from the last keystroke's input event
// to the frame that shows the result (rows that all hold text, or the empty list's text).
async function timedSearch(browser, text, expectRows, previous) {
  await browser.execute(() => {
    document.querySelector('[role="listbox"]').scrollTop = 0;
  });
  const field = await browser.$('header input');
  await field.click();
  await browser.keys(['Control', 'a']);
  await browser.keys('Backspace');
  // The whole list back first, from its first row (not the previous search's rows).
  await inPage(
    browser,
    (previous) =>
      window.__bench.until(() => {
        const rows = [...document.querySelectorAll('[role="listbox"] [role="option"]')];
        const first = rows[0]?.querySelector('button > span:first-child');
        return (
          first?.textContent === '001' &&
          document.querySelector('header input').value === '' &&
          !rows.every((r) => r.textContent.toLowerCase().includes(previous))
        );
      }),
    previous,
  );
  await inPage(
    browser,
    (text, expectRows, empty) => {
      const input = document.querySelector('header input');
      const list = document.querySelector('[role="listbox"]');
      const folded = text.toLowerCase();
      window.__benchSearch = { last: 0, result: null, posted: null, replied: null };
      const onInput = () => {
        window.__benchSearch.last = performance.now();
      };
      input.addEventListener('input', onInput);
      // Where the time goes: the search's call to the store and its reply, in the page's clock.
      const shell = window.__lumoraShell;
      const post = shell.post;
      const onReply = shell.onReply;
      let searchId = null;
      shell.post = function (message) {
        if (message.cmd === 'list_channels' && message.args?.search === text) {
          searchId = message.id;
          window.__benchSearch.posted = performance.now();
        }
        return post.call(this, message);
      };
      shell.onReply = function (id, ...rest) {
        if (id === searchId) {
          window.__benchSearch.replied = performance.now();
          setTimeout(() => (window.__benchSearch.scripted = performance.now()), 0);
        }
        return onReply.call(this, id, ...rest);
      };
      window.__benchSearch.result = window.__bench
        .until(() => {
          if (input.value !== text) return false;
          const rows = [...list.querySelectorAll('[role="option"]')];
          if (!expectRows) return rows.length === 0 && list.textContent.includes(empty);
          return rows.length > 0 && rows.every((r) => r.textContent.toLowerCase().includes(folded));
        })
        .then((shown) => {
          input.removeEventListener('input', onInput);
          shell.post = post;
          shell.onReply = onReply;
          const { last, posted, replied, scripted } = window.__benchSearch;
          return {
            scripted: scripted - last,
            ms: shown.page - last,
            posted: posted === null ? null : posted - last,
            replied: replied === null ? null : replied - last,
          };
        });
    },
    text,
    expectRows,
    NO_CHANNELS,
  );
  await browser.keys(text.split(''));
  return inPage(browser, () => window.__benchSearch.result);
}

async function main() {
  const empty = seededDataHome(0);
  const began = Date.now();
  const full = seededDataHome(CHANNELS);
  console.error(`ui bench: ${CHANNELS} channels seeded in ${((Date.now() - began) / 1000).toFixed(1)} s`);
  await warmUp(empty, false);
  await warmUp(full, true);

  const emptyMs = [];
  const fullMs = [];
  for (let i = 0; i < STARTS; ++i) {
    emptyMs.push((await timedStart(empty, false)).ms);
    fullMs.push((await timedStart(full, true)).ms);
  }
  emptyMs.push((await timedStart(empty, false)).ms);
  // The last start stays for the figures below: one program at a time.
  const { run, ms } = await timedStart(full, true, true);
  fullMs.push(ms);
  console.error(`ui bench: starts empty ${emptyMs.map(Math.round)} ms, with channels ${fullMs.map(Math.round)} ms`);
  report('ui.start.first_rows', median(fullMs), 'ms', { value: median(fullMs) / median(emptyMs), anchor: 'empty-start' });
  report('ui.start.empty', median(emptyMs), 'ms');

  try {
    const { browser } = run;
    const loaded = await loadRows(browser, TARGET_ROW, ROW);
    const through = await scrollThrough(browser, ROW, 200);
    report('ui.scroll.row_elements', Math.max(loaded.most, through), 'count');
    report('ui.scroll.pages_to_100k', loaded.ms / 1000, 's');
    const scroll = await scrollToRow(browser, TARGET_ROW, ROW);
    report('ui.scroll100k.shown', scroll.shownMs, 'ms');
    if (scroll.pageMs !== null) report('ui.scroll100k.after_reply', scroll.pageMs, 'ms');

    // The first page of the playlist as the page asks for it, from the call to its reply in the
    // page's clock; and, as the floor of the message path, a command answered on the main thread.
    const timeCalls = (cmd, args, count) =>
      inPage(browser, (cmd, args, count) => window.__bench.timeCalls(cmd, args, count), cmd, args, count);
    const playlists = (await timeCalls('list_playlists', {}, 1)).last;
    const pageArgs = { playlistId: playlists[0].id, group: null, search: null, contentType: 'live', limit: 200, offset: 0 };
    const calls = (await timeCalls('list_channels', pageArgs, COMMAND_CALLS)).times;
    const floor = (await timeCalls('player_status', {}, COMMAND_CALLS)).times;
    const searched = (await timeCalls('list_channels', { ...pageArgs, search: 'gold' }, 20)).times;
    const sorted = [...calls].sort((a, b) => a - b);
    console.error(
      `ui bench: list_channels round trips min ${sorted[0].toFixed(2)} ms, ` +
        `p90 ${sorted[Math.floor(sorted.length * 0.9)].toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms; ` +
        `player_status median ${median(floor).toFixed(2)} ms; the search "gold" median ${median(searched).toFixed(2)} ms`,
    );
    report('ui.command.list_channels', median(calls), 'ms');

    const common = [];
    const none = [];
    const steps = [];
    for (let i = 0; i < SEARCHES; ++i) {
      const found = await timedSearch(browser, 'gold', true, 'qxzj');
      const empty = await timedSearch(browser, 'qxzj', false, 'gold');
      common.push(found.ms);
      none.push(empty.ms);
      steps.push(found, empty);
    }
    const at = (t) => (t === null ? '-' : Math.round(t));
    console.error(
      `ui bench: search gold ${common.map(Math.round)} ms, qxzj ${none.map(Math.round)} ms; ` +
        `call, reply, shown after the last keystroke: ${steps.map((s) => `${at(s.posted)}/${at(s.replied)}/${at(s.scripted)}/${at(s.ms)}`).join(' ')}`,
    );
    report('ui.search4', median(common), 'ms');
    report('ui.search4.none', median(none), 'ms');
  } finally {
    await run.stop();
    for (const dataHome of [empty, full]) rmSync(dataHome, { recursive: true, force: true });
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(`ui bench: ${error.stack ?? error}`);
    process.exit(1);
  },
);
