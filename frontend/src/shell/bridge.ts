// The page end of the native shell's bridge: posts calls, routes replies, channel messages and events.
//
// The shell injects `window.__lumoraShell` at document start. Calls go out through its `post`;
// the shell answers by calling the callbacks this module installs on that object:
//   onReply(id, ok, value)         settles call `id` once; later replies for it are dropped
//   onChannel(channelId, message)  one message of a per-call channel, always before its call's reply
//   onEvent(name, payload)         an event sent to this window
// Without the injected object (a plain browser, Vitest) every call fails with a rejected promise.

export interface ShellPlatform {
  readonly profile: string;
  readonly imageBase: string;
}

export interface ShellHost {
  readonly label: string;
  readonly platform: ShellPlatform;
  readonly version: string;
  post(message: object): void;
  onReply?: (id: number, ok: boolean, value: unknown) => void;
  onChannel?: (channelId: number, message: unknown) => void;
  onEvent?: (name: string, payload: unknown) => void;
}

declare global {
  interface Window {
    __lumoraShell?: ShellHost;
  }
}

export const NO_SHELL_ERROR = 'el shell de escritorio no está disponible';

type Settle = { resolve: (value: unknown) => void; reject: (error: unknown) => void };
interface PendingCall extends Settle {
  // Channels carried by this call; they stop receiving once the call has settled.
  channels: number[];
}

export type ChannelSink = (message: unknown) => void;
export type EventSink = (name: string, payload: unknown) => void;

const pending = new Map<number, PendingCall>();
const channels = new Map<number, ChannelSink>();
const eventSinks = new Set<EventSink>();
let nextCallId = 1;
let nextChannelId = 1;
let wiredHost: ShellHost | null = null;

// A throwing page handler must not stop the other handlers nor the shell's delivery.
export function reportHandlerError(error: unknown): void {
  if (typeof globalThis.reportError === 'function') globalThis.reportError(error);
  else console.error(error);
}

function onReply(id: number, ok: boolean, value: unknown): void {
  const call = pending.get(id);
  if (!call) return; // unknown, late or duplicate reply
  pending.delete(id);
  for (const channelId of call.channels) channels.delete(channelId);
  if (ok) call.resolve(value);
  else call.reject(value);
}

function onChannel(channelId: number, message: unknown): void {
  const sink = channels.get(channelId);
  if (!sink) return;
  try {
    sink(message);
  } catch (error) {
    reportHandlerError(error);
  }
}

function onEvent(name: string, payload: unknown): void {
  for (const sink of [...eventSinks]) {
    try {
      sink(name, payload);
    } catch (error) {
      reportHandlerError(error);
    }
  }
}

// The injected object of this document, with this module's callbacks installed; null outside the shell.
export function shellHost(): ShellHost | null {
  const host = typeof window === 'undefined' ? undefined : window.__lumoraShell;
  if (!host || typeof host.post !== 'function') return null;
  if (wiredHost !== host) {
    host.onReply = onReply;
    host.onChannel = onChannel;
    host.onEvent = onEvent;
    wiredHost = host;
  }
  return host;
}

// Registers a channel's message sink under a fresh id.
export function registerChannel(sink: ChannelSink): number {
  const id = nextChannelId++;
  channels.set(id, sink);
  return id;
}

// Adds a sink that sees every event reaching this window; returns its removal.
export function addEventSink(sink: EventSink): () => void {
  eventSinks.add(sink);
  return () => {
    eventSinks.delete(sink);
  };
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// Posts one call and settles with the shell's reply. `channelIds` are the channels in its arguments.
export function post(
  type: 'invoke' | 'shell',
  cmd: string,
  args: Record<string, unknown>,
  channelIds: number[] = [],
): Promise<unknown> {
  const host = shellHost();
  if (!host) {
    for (const channelId of channelIds) channels.delete(channelId);
    return Promise.reject(NO_SHELL_ERROR);
  }
  const id = nextCallId++;
  return new Promise<unknown>((resolve, reject) => {
    pending.set(id, { resolve, reject, channels: channelIds });
    try {
      host.post({ type, id, cmd, args });
    } catch (error) {
      // Arguments that cannot be written as JSON, or a missing message handler.
      pending.delete(id);
      for (const channelId of channelIds) channels.delete(channelId);
      reject(errorText(error));
    }
  });
}

// Wire the callbacks as soon as the page's code loads, so no early event is missed.
shellHost();
