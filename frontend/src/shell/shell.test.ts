import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProxyConfig } from '../api-types';
import { installFakeShell, removeFakeShell, type FakeShell } from '../test/fake-shell';
import {
  Channel,
  createWindow,
  emit,
  emitTo,
  getCurrentWindow,
  getVersion,
  getWindowByLabel,
  installDragRegions,
  invoke,
  listen,
  NO_SHELL_ERROR,
  CLOSE_REQUESTED_EVENT,
} from './index';

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe('without the injected shell', () => {
  beforeEach(removeFakeShell);

  it('fails every call with a rejected promise', async () => {
    await expect(invoke('list_playlists')).rejects.toBe(NO_SHELL_ERROR);
    await expect(getVersion()).rejects.toBe(NO_SHELL_ERROR);
    await expect(emit('pip-ready')).rejects.toBe(NO_SHELL_ERROR);
    await expect(listen('player-status', () => {})).rejects.toBe(NO_SHELL_ERROR);
    await expect(getWindowByLabel('pip')).rejects.toBe(NO_SHELL_ERROR);
    expect(() => getCurrentWindow()).toThrow(NO_SHELL_ERROR);
  });
});

describe('replies', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(removeFakeShell);

  it('posts a program command with its id, name and arguments', () => {
    void invoke('list_categories', { playlistId: null, contentType: 'live' });
    expect(shell.last()).toEqual({
      type: 'invoke',
      id: expect.any(Number) as unknown,
      cmd: 'list_categories',
      args: { playlistId: null, contentType: 'live' },
    });
  });

  it('settles each call by its own id, in any order', async () => {
    const first = invoke('refresh_playlist', { id: 1 });
    const second = invoke('export_diagnostics', { frontend: '' });
    const [a, b] = shell.posted;
    shell.reply(b!.id, true, 'second');
    shell.reply(a!.id, false, '__error_url__');
    await expect(second).resolves.toBe('second');
    await expect(first).rejects.toBe('__error_url__');
  });

  it('ignores unknown ids and every reply after the first', async () => {
    const call = invoke('export_diagnostics', { frontend: '' });
    const { id } = shell.last();
    shell.reply(id + 1000, true, 'stranger');
    shell.reply(id, true, 'first');
    shell.reply(id, false, 'late');
    await expect(call).resolves.toBe('first');
  });

  it('fails the call when its arguments cannot be written', async () => {
    const config: ProxyConfig & { self?: unknown } = {
      enabled: false,
      scheme: '',
      host: '',
      port: 0,
      username: null,
      password: null,
    };
    config.self = config;
    await expect(invoke('set_proxy', { config })).rejects.toEqual(expect.any(String));
  });

  it('passes shell replies through: version, fullscreen state, window look-up', async () => {
    shell.autoReply((m) => (m.cmd === 'app.version' ? '1.0.1' : m.cmd !== 'window.exists'));
    await expect(getVersion()).resolves.toBe('1.0.1');
    await expect(getCurrentWindow().isFullscreen()).resolves.toBe(true);
    await expect(getWindowByLabel('pip')).resolves.toBeNull();
    expect(shell.posted.map((m) => [m.type, m.cmd, m.args])).toEqual([
      ['shell', 'app.version', {}],
      ['shell', 'window.is_fullscreen', {}],
      ['shell', 'window.exists', { label: 'pip' }],
    ]);
  });
});

describe('channels', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(removeFakeShell);

  it('is written as {"__channel__": id} and hears its messages in order before the reply', async () => {
    const heard: unknown[] = [];
    const channel = new Channel<{ stage: string }>((m) => heard.push(m.stage));
    const call = invoke('add_m3u_url', { name: 'n', url: 'u', onProgress: channel });
    const posted = shell.last();
    expect(posted.args.onProgress).toEqual({ __channel__: channel.id });

    shell.channel(channel.id, { stage: 'lists.stageDownload' });
    shell.channel(channel.id, { stage: 'lists.stageSave' });
    shell.reply(posted.id, true, 'done');
    shell.channel(channel.id, { stage: 'after the reply' });
    await call;
    expect(heard).toEqual(['lists.stageDownload', 'lists.stageSave']);
  });

  it('keeps channels apart and drops messages for unknown channels', () => {
    const a: unknown[] = [];
    const b: unknown[] = [];
    const first = new Channel((m) => a.push(m));
    const second = new Channel((m) => b.push(m));
    void invoke('add_m3u_url', { name: 'x', url: 'u', onProgress: first });
    void invoke('add_m3u_url', { name: 'y', url: 'u', onProgress: second });
    shell.channel(second.id, 2);
    shell.channel(first.id, 1);
    shell.channel(second.id + 1000, 'nobody');
    expect([a, b]).toEqual([[1], [2]]);
  });

  it('goes on delivering when a handler throws', () => {
    const errors = vi.fn();
    vi.stubGlobal('reportError', errors);
    const heard: unknown[] = [];
    const channel = new Channel((m) => {
      heard.push(m);
      if (m === 1) throw new Error('page fault');
    });
    void invoke('add_m3u_url', { name: 'x', url: 'u', onProgress: channel });
    shell.channel(channel.id, 1);
    shell.channel(channel.id, 2);
    expect(heard).toEqual([1, 2]);
    expect(errors).toHaveBeenCalledOnce();
  });
});

describe('events', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(removeFakeShell);

  it('reaches the handlers of its name until they unlisten', async () => {
    const status: unknown[] = [];
    const ready: unknown[] = [];
    const unlisten = await listen('player-status', (e) => status.push(e.payload));
    await listen('pip-ready', (e) => ready.push(e.event));
    shell.event('player-status', { active: true });
    shell.event('pip-ready', null);
    unlisten();
    shell.event('player-status', { active: false });
    expect(status).toEqual([{ active: true }]);
    expect(ready).toEqual(['pip-ready']);
  });

  it('sends events to every window or to one, with a null payload by default', () => {
    void emit('pip-exit');
    void emitTo('main', 'pip-stop', { why: 1 });
    expect(shell.posted.map((m) => [m.cmd, m.args])).toEqual([
      ['event.emit', { event: 'pip-exit', payload: null }],
      ['event.emit_to', { label: 'main', event: 'pip-stop', payload: { why: 1 } }],
    ]);
  });
});

describe('windows', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell('pip');
    shell.autoReply(() => null);
  });
  afterEach(removeFakeShell);

  const sent = () => shell.posted.map((m) => [m.cmd, m.args]);

  it('knows its own label and sends its own window commands', async () => {
    const current = getCurrentWindow();
    expect(current.label).toBe('pip');
    await current.setFullscreen(true);
    await current.startDragging();
    await current.startResizeDragging('SouthEast');
    await current.toggleMaximize();
    await current.close();
    await current.destroy();
    expect(sent()).toEqual([
      ['window.set_fullscreen', { fullscreen: true }],
      ['window.start_dragging', {}],
      ['window.start_resize_dragging', { direction: 'SouthEast' }],
      ['window.toggle_maximize', {}],
      ['window.close', {}],
      ['window.destroy', {}],
    ]);
  });

  it('creates, finds and closes other windows by label', async () => {
    shell.autoReply((m) => (m.cmd === 'window.exists' ? true : null));
    const created = await createWindow('other', { url: 'index.html', width: 440, focus: false });
    const found = await getWindowByLabel('other');
    await found?.close();
    await found?.destroy();
    expect(created.label).toBe('other');
    expect(sent()).toEqual([
      ['window.create', { label: 'other', options: { url: 'index.html', width: 440, focus: false } }],
      ['window.exists', { label: 'other' }],
      ['window.target_close', { label: 'other' }],
      ['window.target_destroy', { label: 'other' }],
    ]);
  });

  it('fails creation with the shell error', async () => {
    shell.autoReply(() => undefined);
    const creating = createWindow('other', {});
    shell.reply(shell.last().id, false, 'label already in use');
    // The auto reply comes later and is ignored.
    await expect(creating).rejects.toBe('label already in use');
  });

  it('destroys the window on a close request nobody refuses, and keeps it when one refuses', async () => {
    const current = getCurrentWindow();
    let refuse = true;
    const offA = await current.onCloseRequested((e) => {
      if (refuse) e.preventDefault();
    });
    const offB = await current.onCloseRequested(async () => {});
    expect(sent()).toEqual([['window.intercept_close', { enabled: true }]]);

    shell.event(CLOSE_REQUESTED_EVENT, null);
    await flush();
    expect(sent()).toHaveLength(1);

    refuse = false;
    shell.event(CLOSE_REQUESTED_EVENT, null);
    await flush();
    expect(sent()[1]).toEqual(['window.destroy', {}]);

    offA();
    offB();
    offB();
    expect(sent().slice(2)).toEqual([['window.intercept_close', { enabled: false }]]);
    shell.event(CLOSE_REQUESTED_EVENT, null);
    await flush();
    expect(sent()).toHaveLength(3);
  });
});

describe('drag regions', () => {
  let shell: FakeShell;
  let uninstall: () => void;
  beforeEach(() => {
    shell = installFakeShell();
    shell.autoReply(() => null);
    document.body.innerHTML = `
      <div id="strip" data-lumora-drag-region>
        <span id="label">Lumoracast</span>
        <button id="play"><svg id="icon"></svg></button>
        <div id="off" data-lumora-drag-region="false"></div>
      </div>
      <div id="outside"></div>`;
    uninstall = installDragRegions(document);
  });
  afterEach(() => {
    uninstall();
    removeFakeShell();
  });

  const press = (id: string, init: MouseEventInit = {}) =>
    document
      .getElementById(id)!
      .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, ...init }));

  it.each([
    ['strip', { button: 0, detail: 1 }, ['window.start_dragging']],
    ['label', { button: 0, detail: 1 }, ['window.start_dragging']],
    ['strip', { button: 0, detail: 2 }, ['window.toggle_maximize']],
    ['strip', { button: 2, detail: 1 }, []],
    ['play', { button: 0, detail: 1 }, []],
    ['icon', { button: 0, detail: 1 }, []],
    ['off', { button: 0, detail: 1 }, []],
    ['outside', { button: 0, detail: 1 }, []],
  ] as const)('a press on #%s %o sends %o', (id, init, expected) => {
    press(id, init);
    expect(shell.posted.map((m) => m.cmd)).toEqual(expected);
  });
});
