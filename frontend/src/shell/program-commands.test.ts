// The command map at the type level. The type check (tsc --noEmit) fails when an expected error
// below goes away, so each marked call must stay refused.
import { afterEach, beforeEach, describe, expectTypeOf, it } from 'vitest';
import { api } from '../api';
import type { ChannelRow, PlayerStatus, PlaylistSummary } from '../api-types';
import { invoke } from './index';
import { installFakeShell, removeFakeShell } from '../test/fake-shell';

// Stands for a caller that needs a value of type T.
const wants = <T>(value: T): T => value;

describe('the command map', () => {
  // The wrong calls below still run; the fake shell answers them.
  beforeEach(() => installFakeShell().autoReply(() => null));
  afterEach(removeFakeShell);

  it('gives invoke and api.ts the reply type of each command', () => {
    expectTypeOf(invoke('list_playlists')).resolves.toEqualTypeOf<PlaylistSummary[]>();
    expectTypeOf(invoke('player_status')).resolves.toEqualTypeOf<PlayerStatus>();
    expectTypeOf(invoke('stop')).resolves.toEqualTypeOf<null>();
    expectTypeOf(api.listPlaylists()).resolves.toEqualTypeOf<PlaylistSummary[]>();
    expectTypeOf(api.listChannels({ contentType: 'live' })).resolves.toEqualTypeOf<ChannelRow[]>();
    expectTypeOf(api.exportDiagnostics('log')).resolves.toEqualTypeOf<string>();
  });

  it('refuses a wrong argument type', () => {
    // @ts-expect-error -- an id is a number, not its text
    void invoke('delete_playlist', { id: '7' });
    // @ts-expect-error -- the same through api.ts
    void api.deletePlaylist('7');
    // @ts-expect-error -- a member missing
    void invoke('rename_playlist', { id: 7 });
    // @ts-expect-error -- a member the command does not take
    void invoke('delete_playlist', { id: 7, force: true });
    // @ts-expect-error -- arguments for a command that takes none
    void invoke('stop', { now: true });
    // @ts-expect-error -- the argument object left out where the command needs one
    void invoke('delete_playlist');
    // @ts-expect-error -- a progress callback where a channel goes
    void invoke('add_m3u_url', { name: 'n', url: 'u', onProgress: () => {} });
    // @ts-expect-error -- a command the program does not have
    void invoke('list_everything');
  });

  it('refuses a wrong reply type', () => {
    // @ts-expect-error -- list_playlists replies with playlists, not a count
    void wants<Promise<number>>(invoke('list_playlists'));
    // @ts-expect-error -- the same through api.ts
    void wants<Promise<string[]>>(api.listPlaylists());
    // @ts-expect-error -- a command that replies null gives no status
    void wants<Promise<PlayerStatus>>(invoke('player_set_pause', { paused: true }));
    // @ts-expect-error -- a series list is not a channel list
    void wants<Promise<ChannelRow[]>>(api.listSeries({}));
  });
});
