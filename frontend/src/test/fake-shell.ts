// A stand-in for the object the native shell injects: records what the page posts and answers it.
import type { ShellHost } from '../shell/bridge';

export interface PostedMessage {
  type: 'invoke' | 'shell';
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeShell {
  host: ShellHost;
  // Every message as the native side receives it: parsed back from the JSON text.
  posted: PostedMessage[];
  last(): PostedMessage;
  reply(id: number, ok: boolean, value: unknown): void;
  channel(channelId: number, message: unknown): void;
  event(name: string, payload: unknown): void;
  // Answers every later message with ok and the value this gives for it.
  autoReply(answer: (message: PostedMessage) => unknown): void;
}

export function installFakeShell(label = 'main', profile = 'windows'): FakeShell {
  const posted: PostedMessage[] = [];
  let auto: ((message: PostedMessage) => unknown) | null = null;
  const host: ShellHost = {
    label,
    platform: { profile, imageBase: 'img://localhost/' },
    version: '1.0.1',
    post(message: object) {
      const parsed = JSON.parse(JSON.stringify(message)) as PostedMessage;
      posted.push(parsed);
      if (auto) {
        const answer = auto(parsed);
        queueMicrotask(() => host.onReply?.(parsed.id, true, answer));
      }
    },
  };
  window.__lumoraShell = host;
  const fake: FakeShell = {
    host,
    posted,
    last() {
      const message = posted[posted.length - 1];
      if (!message) throw new Error('nothing was posted');
      return message;
    },
    reply: (id, ok, value) => host.onReply?.(id, ok, value),
    channel: (channelId, message) => host.onChannel?.(channelId, message),
    event: (name, payload) => host.onEvent?.(name, payload),
    autoReply(answer) {
      auto = answer;
    },
  };
  return fake;
}

export function removeFakeShell(): void {
  delete window.__lumoraShell;
}
