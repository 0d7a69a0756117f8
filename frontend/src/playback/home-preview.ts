// The home screen's live tile: the last live channel of the selected playlist, muted and dimmed,
// played through the engine like any other play.
import { hiddenGroupsFor, isHiddenGroup } from '../library/hidden-groups';
import { inBackground } from '../background';
import type { OwnSet } from '../slice';
import type { AppState } from '../store';
import { NOTHING_PLAYING, type PlayEngine } from './play-engine';
import type { PlaybackSlice } from './playback-slice';
import { saveLeftProgress } from './resume';

export type HomePreviewActions = Pick<PlaybackSlice, 'startHomePreview' | 'stopHomePreview'>;

export function homePreviewActions(
  engine: PlayEngine,
  set: OwnSet<PlaybackSlice>,
  get: () => AppState,
): HomePreviewActions {
  return {
    startHomePreview: async () => {
      const s = get();
      const live = s.lastLiveChannel;
      if (!live || live.playlistId !== s.selectedPlaylistId) return;
      if (isHiddenGroup(live.groupTitle, hiddenGroupsFor(s, 'live'))) return;
      if (s.videoMode === 'home' && s.currentUrl === live.url) return;
      if (
        s.currentUrl === live.url &&
        s.currentIsLive &&
        (s.videoMode === 'preview' || s.videoMode === 'fullscreen')
      ) {
        set({ videoMode: 'home' });
        await engine.dimForHome();
        return;
      }
      saveLeftProgress(get(), false);
      const nonce = engine.begin({
        ...NOTHING_PLAYING,
        videoMode: 'home',
        current: { name: live.name, subtitle: null },
        currentUrl: live.url,
        currentIsLive: true,
        currentPlaylistId: live.playlistId,
      });
      await engine.loadPreview(nonce, live.url);
    },

    stopHomePreview: () => {
      if (get().videoMode === 'home') inBackground(get().stop());
    },
  };
}
