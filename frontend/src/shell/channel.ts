// A per-call channel: the back end sends messages on it before the call's reply.
import { registerChannel } from './bridge';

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
