// Program command calls and their per-call channels.
import { post } from './bridge';
import { Channel } from './channel';
import type { CommandArgList, CommandReply, ProgramCommand } from './program-commands';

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
export function invoke<C extends ProgramCommand>(
  cmd: C,
  ...[args]: CommandArgList<C>
): Promise<CommandReply<C>> {
  const sent: Record<string, unknown> = args ?? {};
  const channelIds: number[] = [];
  collectChannels(sent, channelIds, new Set());
  return post('invoke', cmd, sent, channelIds) as Promise<CommandReply<C>>;
}
