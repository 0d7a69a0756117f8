// Program command calls and their per-call channels.
import { post, registerChannel } from './bridge';

// A per-call channel: the back end sends messages on it before the call's reply.
// It travels in the arguments as {"__channel__": id}.
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage;
    this.id = registerChannel((message) => this.onmessage(message as T));
  }

  toJSON(): { __channel__: number } {
    return { __channel__: this.id };
  }
}

function collectChannels(value: unknown, found: number[], seen: Set<object>): void {
  if (value instanceof Channel) {
    found.push(value.id);
    return;
  }
  if (typeof value !== 'object' || value === null || seen.has(value)) return;
  seen.add(value);
  for (const member of Array.isArray(value) ? value : Object.values(value)) {
    collectChannels(member, found, seen);
  }
}

// Calls a program command with its argument object; settles with the reply or the error text.
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const channelIds: number[] = [];
  collectChannels(args, channelIds, new Set());
  return post('invoke', cmd, args, channelIds) as Promise<T>;
}
