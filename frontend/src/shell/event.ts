// Events between the back end and the windows: subscriptions in this document, sends through the shell.
import { addEventSink, NO_SHELL_ERROR, shellHost } from './bridge';
import { shellCall } from './commands';

export interface ShellEvent<T> {
  readonly event: string;
  readonly payload: T;
}

export type EventHandler<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

// Subscribes to an event from any sender. Fails outside the shell, where no event can come.
export function listen<T = unknown>(name: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  if (!shellHost()) return Promise.reject(NO_SHELL_ERROR);
  const unlisten = addEventSink((event, payload) => {
    if (event === name) handler({ event, payload: payload as T });
  });
  return Promise.resolve(unlisten);
}

// Sends an event to every window, this one included.
export function emit(name: string, payload: unknown = null): Promise<void> {
  return shellCall('event.emit', { event: name, payload }).then(() => undefined);
}

// Sends an event to the window with that label only.
export function emitTo(label: string, name: string, payload: unknown = null): Promise<void> {
  return shellCall('event.emit_to', { label, event: name, payload }).then(() => undefined);
}
